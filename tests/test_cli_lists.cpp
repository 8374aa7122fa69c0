/*
 * Runs the list commands of the CLI in this process and checks exit code, standard output,
 * standard error and the files they leave behind. Before every test function and data row, init()
 * makes a fresh temporary directory, a new HTTP server and a two-line hosts file. A typical test
 * scripts an answer on the server, adds a list with its URL, runs "update" and then reads the
 * hosts file back. The calls to run() in one test share the same hosts file, data directory and
 * cache, so their order matters: a list has to be added before an update can fetch it.
 */
#include "cli/Cli.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Puts the whole body into one chunk and leaves the other fields of HttpScript at their defaults.
// A test that needs a failing answer fills in the status itself, as updateReportsAndExitCodes()
// does with 404.
HttpScript serve(const QByteArray& body)
{
    HttpScript script;
    script.chunks = {body};
    return script;
}

} // namespace

// The subscription words of trellowind-cli, run in this process against a loopback server.
class TestCliLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot named init before each test function, and again before each row of a
    // data-driven one, so rows cannot see each other's files.
    void init();
    // Qt Test pairs a slot with its rows by name: the part before "_data" must match the test
    // function exactly.
    void listAddRefusals_data();
    void listAddRefusals();
    void listsAsTextAndJson();
    void listWordsSayWhatTheyDid();
    void updateReportsAndExitCodes();
    void updateNeedsOverwriteForAnOutsideChange();
    void notesGoToStandardError();
    void whyPrintsWhatMapsTheName();
    void updateReadsTheWhitelistAsTheWindowDoes();
    void whyRowFeedsDeleteLine();
    void listRemoveDropsTheCopy();
    void updateWithoutListsKeepsTheBlock();
    void damagedListsFileChangesNothing_data();
    void damagedListsFileChangesNothing();

private:
    struct Run
    {
        // 0 is success, 1 a well-formed command that was refused or failed, 2 a mistake in the
        // arguments themselves.
        int code;
        QByteArray out;
        QByteArray err;
    };
    Run run(QStringList args);
    QString hosts() const { return m_dir->filePath(u"hosts"_qs); }
    QString data() const { return m_dir->filePath(u"data"_qs); }
    // The part after "cache/" must match what the CLI appends to XDG_CACHE_HOME, which init()
    // points at the "cache" directory.
    QString cache() const { return m_dir->filePath(u"cache/trellowind/lists"_qs); }
    // Gives the full address of a path on this test's server. The path must be the one given to
    // setScript(), slash included.
    QString url(const QByteArray& path) const
    {
        return QString::fromLatin1(m_server->base() + path);
    }

    // Replacing the pointer in init() destroys the previous QTemporaryDir, which by default
    // deletes its directory from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestCliLists::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<ScriptedHttpServer>();
    // The CLI keeps its copies in the XDG cache directory, as the service does.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(u"cache"_qs)));
    writeBytes(hosts(), "127.0.0.1 localhost\n10.0.0.5 nas.home\n");
}

// Puts the options for the temporary hosts file and data directory in front of the words, so that
// no test works on the real hosts file. A test that needs another data directory has to call
// runCli() directly.
TestCliLists::Run TestCliLists::run(QStringList args)
{
    args = QStringList{u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data()} + args;
    std::ostringstream out;
    std::ostringstream err;
    const int code = runCli(args, out, err);
    return {code, QByteArray::fromStdString(out.str()), QByteArray::fromStdString(err.str())};
}

void TestCliLists::listAddRefusals_data()
{
    // Each row streams its values in this column order, and their types must match exactly. That
    // is why the expected messages are wrapped in QByteArray: a bare string literal would have
    // another type than the column.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("err"); // its first line

    const auto add = [](const char* name, const char* address) {
        return QStringList{u"list-add"_qs, QString::fromUtf8(name), QString::fromUtf8(address)};
    };
    // A name or an address that no lists.ini could make right is a usage mistake; a name
    // already taken is not.
    QTest::newRow("other scheme") << add("Ftp", "ftp://lists.example/hosts") << 2
                                  << QByteArray("ERROR: The list's address must start with "
                                                "https:// or http://: ftp://lists.example/hosts");
    // The scheme alone passes the check of the row above, so this row reaches the separate check
    // for a host.
    QTest::newRow("no host") << add("Empty", "https://") << 2
                             << QByteArray("ERROR: The list's address is not a valid web address: "
                                           "https://");
    // "FIRST" collides with the list "first" that listAddRefusals() adds before it runs the row.
    // The code is 1 because the words are well formed and only the stored lists rule them out.
    QTest::newRow("same name, other case")
        << add("FIRST", "lists.example/b") << 1
        << QByteArray("ERROR: There is already a list named FIRST");
    QTest::newRow("empty name") << add("", "lists.example/b") << 2
                                << QByteArray("ERROR: A list needs a name");
    // `lists` puts a TAB between its columns: a name holding one would shift them.
    QTest::newRow("TAB in the name")
        << add("My\tlist", "lists.example/b") << 2
        << QByteArray("ERROR: A list's name must not hold a TAB or another control character "
                      "(U+0009): the list of lists puts a TAB between its columns");
    QTest::newRow("address missing") << QStringList{u"list-add"_qs, u"Name"_qs} << 2
                                     << QByteArray("ERROR: list-add takes NAME URL");
    QTest::newRow("lists with a word") << QStringList{u"lists"_qs, u"--yaml"_qs} << 2
                                       << QByteArray("ERROR: lists takes nothing or --json");
    QTest::newRow("unknown list") << QStringList{u"list-enable"_qs, u"nope"_qs} << 1
                                  << QByteArray("ERROR: There is no list named \"nope\"");
    // The address does stand in the hosts file that init() writes, yet it is refused: the argument
    // must be a name, whatever the file holds.
    QTest::newRow("why an address")
        << QStringList{u"why"_qs, u"10.0.0.5"_qs} << 2
        << QByteArray("ERROR: NAME must be a host name such as ads.example.com, not \"10.0.0.5\"");
}

void TestCliLists::listAddRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, err);
    // This list gives the "same name" row something to collide with, and it makes lists.ini exist,
    // so the comparison at the end has real content to compare.
    QCOMPARE(run({u"list-add"_qs, u"first"_qs, u"lists.example/a"_qs}).code, 0);
    const QByteArray before = readBytes(data() + u"/lists.ini"_qs);
    const Run r = run(args);
    QCOMPARE(r.code, code);
    // Only the first line is compared, so a refusal may print more text after it.
    QCOMPARE(r.err.split('\n').constFirst(), err);
    // Byte equality shows that a refused command did not rewrite the settings, not even with
    // equivalent content.
    QCOMPARE(readBytes(data() + u"/lists.ini"_qs), before);
}

// A script reads standard output; a person must still see that a word took effect.
void TestCliLists::listWordsSayWhatTheyDid()
{
    // Without lists the text form keeps standard output empty and puts its remark on standard
    // error. The JSON form prints an empty array and no remark, so a parser gets a valid document
    // in either case.
    const Run none = run({u"lists"_qs});
    QCOMPARE(none.code, 0);
    QCOMPARE(none.out, QByteArray());
    QCOMPARE(none.err, QByteArray("No lists yet\n"));
    const Run noneJson = run({u"lists"_qs, u"--json"_qs});
    QCOMPARE(noneJson.code, 0);
    QCOMPARE(noneJson.err, QByteArray());
    QVERIFY(QJsonDocument::fromJson(noneJson.out).isArray());
    QVERIFY(QJsonDocument::fromJson(noneJson.out).array().isEmpty());

    const Run added = run({u"list-add"_qs, u" Ads "_qs, u"lists.example/ads.txt"_qs});
    QCOMPARE(added.code, 0);
    QCOMPARE(added.out, QByteArray("Added the list Ads: https://lists.example/ads.txt\n"
                                   "The next update takes its names into the hosts file.\n"));
    QCOMPARE(added.err, QByteArray());
    // Names are matched without regard to case, and the answer shows the stored spelling: "ads"
    // here and "ADS" below both report "Ads".
    const Run off = run({u"list-disable"_qs, u"ads"_qs});
    QCOMPARE(off.code, 0);
    QCOMPARE(off.out, QByteArray("The list Ads is off: the next update takes its names out.\n"));
    const Run on = run({u"list-enable"_qs, u"ADS"_qs});
    QCOMPARE(on.code, 0);
    QCOMPARE(on.out, QByteArray("The list Ads is on: the next update takes its names in.\n"));
    QCOMPARE(run({u"lists"_qs}).err, QByteArray());
    const Run removed = run({u"list-remove"_qs, u"Ads"_qs});
    QCOMPARE(removed.code, 0);
    QCOMPARE(removed.out, QByteArray("Removed the list Ads\n"
                                     "The next update takes its names out of the hosts file.\n"));
    QCOMPARE(run({u"lists"_qs}).err, QByteArray("No lists yet\n"));
}

void TestCliLists::listsAsTextAndJson()
{
    QCOMPARE(run({u"lists"_qs}).out, QByteArray());
    QCOMPARE(run({u"list-add"_qs, u"One"_qs, url("/one")}).code, 0);
    QCOMPARE(run({u"list-add"_qs, u"Two"_qs, u"lists.example/two.txt"_qs}).code, 0);
    // Switching "Two" off before the update keeps the test on the loopback server, as its address
    // is not served here. It also leaves one list that has never been fetched, for the placeholder
    // columns below.
    QCOMPARE(run({u"list-disable"_qs, u"two"_qs}).code, 0);
    m_server->setScript("/one", serve("0.0.0.0 a.example\n0.0.0.0 b.example\n"));
    QCOMPARE(run({u"update"_qs}).code, 0);

    const Run text = run({u"lists"_qs});
    QCOMPARE(text.code, 0);
    const QList<QByteArray> lines = text.out.split('\n');
    // Two lists give three pieces, because the newline that ends the last row leaves an empty
    // piece after it.
    QCOMPARE(lines.size(), 3);
    const QList<QByteArray> one = lines[0].split('\t');
    QCOMPARE(one.size(), 5);
    QCOMPARE(one[0], QByteArray("One"));
    QCOMPARE(one[1], QByteArray("on"));
    QCOMPARE(one[2], QByteArray("2"));
    QVERIFY2(QDateTime::fromString(QString::fromLatin1(one[3]), u"yyyy-MM-dd HH:mm"_qs).isValid(),
             one[3].constData());
    QCOMPARE(one[4], QByteArray("OK"));
    // A list that was never fetched shows "-", "never" and "-" as text. In JSON the same state is
    // null for the count and the time and an empty string for the result.
    QCOMPARE(lines[1], QByteArray("Two\toff\t-\tnever\t-"));

    const Run json = run({u"lists"_qs, u"--json"_qs});
    QCOMPARE(json.code, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray array = doc.array();
    QCOMPARE(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    QCOMPARE(first[u"name"_qs].toString(), u"One"_qs);
    QCOMPARE(first[u"address"_qs].toString(), url("/one"));
    QCOMPARE(first[u"enabled"_qs].toBool(), true);
    QCOMPARE(first[u"entries"_qs].toInteger(), qint64(2));
    QCOMPARE(first[u"result"_qs].toString(), u"OK"_qs);
    const QDateTime updated = QDateTime::fromString(first[u"updated"_qs].toString(), Qt::ISODate);
    QVERIFY(updated.isValid());
    // The time has to carry its zone, as a trailing Z does. An ISO string without one would parse
    // as local time and fail here.
    QCOMPARE(updated.timeSpec(), Qt::UTC);
    const QJsonObject second = array[1].toObject();
    QCOMPARE(second[u"address"_qs].toString(), u"https://lists.example/two.txt"_qs);
    QCOMPARE(second[u"enabled"_qs].toBool(), false);
    QVERIFY(second[u"entries"_qs].isNull());
    QVERIFY(second[u"updated"_qs].isNull());
    QCOMPARE(second[u"result"_qs].toString(), QString());
}

void TestCliLists::updateReportsAndExitCodes()
{
    // The third rule carries the option "$popup", so it does not become an entry: the report
    // counts 2 entries and "1 other adblock rule". With the one name of "/gone" the block holds 2
    // + 1 = 3 entries.
    m_server->setScript("/good", serve("||a.example^\n||b.example^\n||c.example^$popup\n"));
    m_server->setScript("/gone", serve("0.0.0.0 gone.example\n"));
    // The report lists its rows in the order in which the lists were added, which the checks on
    // lines[0] and lines[1] depend on.
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"list-add"_qs, u"Gone"_qs, url("/gone")}).code, 0);
    Run r = run({u"update"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("Good\tOK\t2\t1 other adblock rule\n"
                               "Gone\tOK\t1\t-\n"
                               "Total: 3 entries in the block (0 taken out by the whitelist, 0 "
                               "by exception rules); the hosts file was written\n"));
    QCOMPARE(r.err, QByteArray()); // no progress when not on a terminal

    // From here on the server answers 404 for a list that was fetched once. The copy from the
    // first update stands in for it, so the total stays at 3 and the hosts file needs no new
    // write, but the exit code still turns to 1.
    HttpScript missing;
    missing.status = 404;
    missing.reason = "Not Found";
    m_server->setScript("/gone", missing);
    r = run({u"update"_qs});
    QCOMPARE(r.code, 1);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines[0], QByteArray("Good\tOK\t2\t1 other adblock rule"));
    QVERIFY2(lines[1].startsWith("Gone\tFailed: ") && lines[1].contains("(kept the copy of "),
             lines[1].constData());
    QCOMPARE(lines[2], QByteArray("Total: 3 entries in the block (0 taken out by the whitelist, "
                                  "0 by exception rules); the hosts file was already so"));
    QCOMPARE(r.err,
             QByteArray("ERROR: 1 list failed; the block was rebuilt from the copies at hand\n"));
    // The name of the failed list is still in the block, and the file still starts with the user's
    // own lines unchanged.
    QVERIFY(readBytes(hosts()).contains("\n127.0.0.1 gone.example\n"));
    QVERIFY(readBytes(hosts()).startsWith("127.0.0.1 localhost\n10.0.0.5 nas.home\n"));

    // The server still answers 404 for "/gone". A list that is off does not count as a failure, so
    // the code is 0 again and its name leaves the block.
    QCOMPARE(run({u"list-disable"_qs, u"Gone"_qs}).code, 0);
    r = run({u"update"_qs});
    QCOMPARE(r.code, 0);
    QVERIFY(!readBytes(hosts()).contains("gone.example"));

    // Read-only locks the update as it locks the downloads.
    QCOMPARE(run({u"read-only"_qs}).code, 0);
    r = run({u"update"_qs});
    // The same word switches the state on and off. A failed QCOMPARE returns from the test at
    // once, so the second call has to come before the checks on r.
    const Run toggledBack = run({u"read-only"_qs}); // before any check can fail
    QCOMPARE(toggledBack.code, 0);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QByteArray("ERROR: The lists cannot be updated: the hosts file is read-only "
                               "(read-only makes it writeable)\n"));
}

void TestCliLists::updateNeedsOverwriteForAnOutsideChange()
{
    m_server->setScript("/good", serve("0.0.0.0 a.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    // The file changes while the list downloads: the write must not take it over unasked.
    m_server->onPieceSent = [this](int) {
        // Runs while the update is waiting for its download, that is, after the command has
        // started and before it writes. The new text differs in its second line, which lets the
        // test tell whose version survived.
        writeBytes(hosts(), "127.0.0.1 localhost\n10.0.0.6 printer.home\n");
    };
    Run r = run({u"update"_qs});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("was changed by another program"), r.err.constData());
    // The refused update must leave the other program's text exactly as it was, with no block
    // added.
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n10.0.0.6 printer.home\n"));

    // The hook is still set, so a download in this run can write the same outside text again. With
    // --overwrite the update goes through all the same.
    r = run({u"--overwrite"_qs, u"update"_qs});
    QCOMPARE(r.code, 0);
    m_server->onPieceSent = {};
}

void TestCliLists::notesGoToStandardError()
{
    m_server->setScript("/good", serve("0.0.0.0 a.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    QByteArray file = readBytes(hosts());
    file.replace("127.0.0.1 a.example\n", "127.0.0.1 a.example\n10.0.0.7 tv.home\n");
    writeBytes(hosts(), file);
    const Run r = run({u"update"_qs});
    QCOMPARE(r.code, 0);
    // The foreign line is kept and reported, and the update still succeeds: a note is not an
    // error, and it stays out of the report on standard output.
    QVERIFY2(r.err.startsWith("note: "), r.err.constData());
    QVERIFY(!r.out.contains("note: "));
    QVERIFY(readBytes(hosts()).contains("\n10.0.0.7 tv.home\n"));
}

void TestCliLists::whyPrintsWhatMapsTheName()
{
    // The own line already maps a.example, and the whitelist pattern covers that name too. So the
    // update leaves it out of the block and only b.test goes in, which makes "why" show an own
    // line for the first name and a block line for the second.
    writeBytes(hosts(), "127.0.0.1 localhost\n127.0.0.1 a.example # mine\n");
    writeBytes(data() + u"/whitelist.txt"_qs, "*.example\n");
    m_server->setScript("/good", serve("0.0.0.0 a.example\n0.0.0.0 b.test\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    // The capital A checks that the lookup ignores case; the answer shows the line as the file has
    // it, with its comment.
    Run r = run({u"why"_qs, u"A.example"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray("row 2 (file line 2), own: 127.0.0.1 a.example # mine\n"
                               "list: Good\n"
                               "whitelist: *.example\n"));
    r = run({u"why"_qs, u"b.test"_qs});
    QCOMPARE(r.out, QByteArray("line 4, block: 127.0.0.1 b.test\n"
                               "list: Good\n"
                               "No whitelist line covers b.test\n"));
    r = run({u"why"_qs, u"c.test"_qs});
    QCOMPARE(r.out, QByteArray("No line of the hosts file maps c.test\n"
                               "No list that is on holds c.test\n"
                               "No whitelist line covers c.test\n"));
}

void TestCliLists::whyRowFeedsDeleteLine()
{
    m_server->setScript("/good", serve("0.0.0.0 a.example.com\n0.0.0.0 b.example.com\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    // An own line below the block, as another program may add one: its file line counts the
    // block's four lines, its table row does not.
    QByteArray file = readBytes(hosts());
    file += "0.0.0.0 late.example.com\r\n";
    writeBytes(hosts(), file);
    Run r = run({u"why"_qs, u"late.example.com"_qs});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("row 3 (file line 7), own: 0.0.0.0 late.example.com\n"),
             r.out.constData());
    const Run grep = run({u"grep"_qs, u"late.example"_qs});
    QVERIFY2(grep.out.startsWith("3\t"), grep.out.constData());
    QCOMPARE(run({u"delete-line"_qs, u"3"_qs}).code, 0);
    QVERIFY(!readBytes(hosts()).contains("late.example.com"));
    QVERIFY(readBytes(hosts()).contains("nas.home"));
    QVERIFY(readBytes(hosts()).contains(" b.example.com\n"));
}

// A note and a trailing blank in whitelist.txt: the update and "why" skip the one and trim
// the other, as Remove Whitelist Items does. The trailing blank once let the name through.
void TestCliLists::updateReadsTheWhitelistAsTheWindowDoes()
{
    // Holds a note, a name with a blank after it, and an empty line, all with CRLF ends. Only
    // b.example may act as a pattern.
    writeBytes(data() + u"/whitelist.txt"_qs, "# for the shop\r\nb.example \r\n\r\n");
    m_server->setScript("/ads", serve("0.0.0.0 a.example\n0.0.0.0 b.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Ads"_qs, url("/ads")}).code, 0);
    const Run update = run({u"update"_qs});
    QCOMPARE(update.code, 0);
    const QByteArray file = readBytes(hosts());
    QVERIFY2(file.contains(" a.example\n"), file.constData());
    QVERIFY2(!file.contains("b.example"), file.constData());
    const Run why = run({u"why"_qs, u"b.example"_qs});
    QCOMPARE(why.code, 0);
    // The match uses the trimmed text, but "why" prints the line with its trailing blank, as it
    // stands in the file.
    QVERIFY2(why.out.endsWith("whitelist: b.example \n"), why.out.constData());
}

void TestCliLists::listRemoveDropsTheCopy()
{
    m_server->setScript("/good", serve("0.0.0.0 a.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    // One fetched list accounts for two files in the cache, and removing the list must delete
    // both.
    QCOMPARE(QDir(cache()).entryList(QDir::Files).size(), 2);
    QCOMPARE(run({u"list-remove"_qs, u"good"_qs}).code, 0);
    QCOMPARE(QDir(cache()).entryList(QDir::Files).size(), 0);
    QCOMPARE(run({u"lists"_qs}).out, QByteArray());
    // Its names leave with the next update; with no list left, so does the block.
    QCOMPARE(run({u"update"_qs}).code, 0);
    // The result is byte for byte what init() wrote, so the block leaves no marker or blank line
    // behind. This update with no lists succeeds because the data directory had one before;
    // updateWithoutListsKeepsTheBlock() covers a directory that never did.
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n10.0.0.5 nas.home\n"));
}

void TestCliLists::damagedListsFileChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    // The rows cover a command that would write the hosts file, one that only reads the settings,
    // and one that would rewrite lists.ini.
    QTest::newRow("update") << QStringList{u"update"_qs};
    QTest::newRow("lists") << QStringList{u"lists"_qs};
    QTest::newRow("list-add") << QStringList{u"list-add"_qs, u"Other"_qs, u"lists.example/b"_qs};
}

void TestCliLists::damagedListsFileChangesNothing()
{
    QFETCH(QStringList, args);
    m_server->setScript("/good", serve("0.0.0.0 a.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    // Taken after a successful update, so there is a block that a wrongly empty set of lists would
    // remove.
    const QByteArray hostsBefore = readBytes(hosts());
    QVERIFY(hostsBefore.contains("a.example"));
    // The length is given because the data holds a zero byte: built from the pointer alone, the
    // array would end there, after 8 of the 24 bytes.
    const QByteArray garbage("\x89PNG\r\n\x1a\n\x00\x01 not settings\xff", 24);
    writeBytes(data() + u"/lists.ini"_qs, garbage);

    const Run r = run(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("ERROR: The list settings in ") && r.err.contains("are damaged"),
             r.err.constData());
    QCOMPARE(readBytes(hosts()), hostsBefore);
    // The damaged file must stay as it is, too: even list-add may not replace it with fresh
    // settings.
    QCOMPARE(readBytes(data() + u"/lists.ini"_qs), garbage);
}

// The update service's data directory before its lists are copied there: its first run must not
// empty the block that the window's lists wrote.
void TestCliLists::updateWithoutListsKeepsTheBlock()
{
    m_server->setScript("/good", serve("0.0.0.0 a.example\n"));
    QCOMPARE(run({u"list-add"_qs, u"Good"_qs, url("/good")}).code, 0);
    QCOMPARE(run({u"update"_qs}).code, 0);
    const QByteArray withBlock = readBytes(hosts());
    QVERIFY(withBlock.contains("\n127.0.0.1 a.example\n"));

    // Only the data directory changes; the hosts file is the one that already holds the block.
    // run() always passes data(), so the call goes to runCli() directly.
    const QString other = m_dir->filePath(u"service-data"_qs);
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        runCli({u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, other, u"update"_qs}, out, err);
    QCOMPARE(code, 1);
    QVERIFY2(QByteArray::fromStdString(err.str()).startsWith("ERROR: No lists are set up in "),
             err.str().c_str());
    // The refusal goes to standard error alone, so a script reading the report gets nothing that
    // looks like a result.
    QCOMPARE(out.str(), std::string());
    QCOMPARE(readBytes(hosts()), withBlock);
}

// Supplies main() with the Qt application object and runs the slots. The moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCliLists)
#include "test_cli_lists.moc"
