/*
 * Feeds hand-made and random bytes to the hosts loader and compares the rows, the facts it gathers
 * and the progress it shows with what is expected. The load() helper writes the bytes to a file,
 * runs the loader and returns the table; tests that need the facts or the progress call the loader
 * themselves. The files lie in one directory shared by the whole run, so a test has to look at the
 * temporary file before the next load overwrites it. Two tests parse that temporary file again and
 * require the same table, which ties the loader's rows to the format of saved tables.
 */
#include "hosts/HostsLoader.h"
#include "hosts/TableFormat.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

class TestHostsLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLines_data();
    void splitsLines();
    void loadsFiles_data();
    void loadsFiles();
    void setsLocalhostAddress_data();
    void setsLocalhostAddress();
    void tellsLineEnds_data();
    void tellsLineEnds();
    void hostCellIsCut();
    void savedTableLoadsTheSame();
    void reportsProgress();
    void unreadableFileIsAnError_data();
    void unreadableFileIsAnError();
    void hugeLineAndManyEmptyLines();
    void rowsMatchTheTemporaryFile();

private:
    HostTable load(const QByteArray& bytes, std::string* localhost = nullptr);
    // Shared by the tests of this class and removed after the last of them; file names are used
    // again from one test to the next.
    QTemporaryDir m_dir;
};

// Copies by length, so NULs and bytes that are not UTF-8 survive and the result does not depend on
// the table staying alive.
static QByteArray b(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// "address|host" per row, rows joined by newlines.
static QByteArray render(const HostTable& table)
{
    QByteArrayList rows;
    for (std::size_t i = 0; i < table.rowCount(); ++i)
        rows.append(b(table.address(i)) + '|' + b(table.host(i)));
    // Breaks go between rows only: one empty row gives "|", while a table without rows gives an
    // empty string. The two stay distinguishable.
    return rows.join('\n');
}

// If loading fails, the message goes to the test log and a default table is returned, so the
// caller's comparison reports the failure. The facts start afresh with each call.
HostTable TestHostsLoader::load(const QByteArray& bytes, std::string* localhost)
{
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, bytes);
    ScriptedShell shell;
    HostsFacts facts;
    Result<HostTable> table =
        loadHostsFile(hosts, m_dir.filePath(u"Trellowind.tmp"_qs), statusBarProgress(shell), facts);
    if (!table) {
        qWarning("%s", qPrintable(table.error().message));
        return HostTable();
    }
    if (localhost)
        *localhost = facts.blockingAddress;
    return std::move(table).value();
}

void TestHostsLoader::splitsLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("entry") << QByteArray("127.0.0.1 localhost") << QByteArray("127.0.0.1")
                           << QByteArray("localhost");
    // The first space splits the line, and whatever follows stays in the host cell, comment
    // included.
    QTest::newRow("inline comment") << QByteArray("0.0.0.0 ads.example # tracker")
                                    << QByteArray("0.0.0.0") << QByteArray("ads.example # tracker");
    // The same split puts the # in the address cell and the text of the comment in the host cell.
    QTest::newRow("comment") << QByteArray("# a comment") << QByteArray("#")
                             << QByteArray("a comment");
    // The exception to the rule that a line without a space is all host: a lone # is taken as the
    // address.
    QTest::newRow("hash alone") << QByteArray("#") << QByteArray("#") << QByteArray();
    // With no space to split at, the whole line goes into the host cell and the address stays
    // empty.
    QTest::newRow("comment without space")
        << QByteArray("#comment") << QByteArray() << QByteArray("#comment");
    QTest::newRow("no address") << QByteArray("localhost") << QByteArray()
                                << QByteArray("localhost");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("single space") << QByteArray(" ") << QByteArray() << QByteArray();
}

void TestHostsLoader::splitsLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    const SplitLine cells =
        splitHostsLine(std::string_view(line.constData(), std::size_t(line.size())));
    QCOMPARE(b(cells.address), address);
    QCOMPARE(b(cells.host), host);
}

void TestHostsLoader::loadsFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("rows");
    // Even without a single byte there is one row, with both cells empty.
    QTest::newRow("empty file is one empty row") << QByteArray() << QByteArray("|");
    QTest::newRow("no final break") << QByteArray("a b\nc d") << QByteArray("a|b\nc|d");
    // A break at the very end closes the last line and does not begin another, so the rows equal
    // those of the file without it.
    QTest::newRow("final break") << QByteArray("a b\nc d\n") << QByteArray("a|b\nc|d");
    // Blanks and control characters at the edges of a line are removed. Here that leaves nothing,
    // but the line keeps its place as an empty row.
    QTest::newRow("blank and control line")
        << QByteArray("a b\n \t\x01\x02 \nc d") << QByteArray("a|b\n|\nc|d");
    QTest::newRow("tabs are spaces")
        << QByteArray("0.0.0.0\tads.example") << QByteArray("0.0.0.0|ads.example");
    // A run of blanks between address and host counts as one separator; otherwise the host would
    // begin with a space.
    QTest::newRow("two tabs") << QByteArray("127.0.0.1\t\tads.example")
                              << QByteArray("127.0.0.1|ads.example");
    QTest::newRow("five spaces") << QByteArray("127.0.0.1     localhost")
                                 << QByteArray("127.0.0.1|localhost");
    QTest::newRow("leading blanks") << QByteArray("  \t 0.0.0.0 x ") << QByteArray("0.0.0.0|x");
    QTest::newRow("tab inside host becomes space") << QByteArray("1 a\tb") << QByteArray("1|a b");
    // The 15 bytes are counted out because the literal contains a NUL. Loading stops there, so "e
    // f" is lost and so is the complete line after it.
    QTest::newRow("NUL ends the text")
        << QByteArray("a b\nc d\0e f\ng h", 15) << QByteArray("a|b\nc|d");
    // Nothing comes before the NUL, so the result is that of an empty file.
    QTest::newRow("NUL at start") << QByteArray("\0a b", 4) << QByteArray("|");
    // A lone CR breaks a line, and CR with LF is one break, not two with an empty row between
    // them.
    QTest::newRow("lone CR and CRLF")
        << QByteArray("a b\rc d\r\ne f") << QByteArray("a|b\nc|d\ne|f");
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("0.0.0.0 caf\xe9.example\n\xff\xfe \x80")
        << QByteArray("0.0.0.0|caf\xe9.example\n\xff\xfe|\x80");
    // The literal is split because the compiler would otherwise read the c as a further
    // hexadecimal digit of the escape. Inside a cell the control character stays.
    QTest::newRow("control character inside kept") << QByteArray("a b\x07"
                                                                 "c")
                                                   << QByteArray("a|b\x07"
                                                                 "c");
    // Ctrl+Z does not end the file: the break before it would give no second row if nothing
    // followed. It is then trimmed like other control characters at the edge, which leaves that
    // row empty.
    QTest::newRow("Ctrl+Z is text") << QByteArray("a b\n\x1a") << QByteArray("a|b\n|");
}

void TestHostsLoader::loadsFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, rows);
    const HostTable table = load(file);
    QCOMPARE(render(table), rows);
    // The rows are what the table file reader makes of the temporary file.
    const QByteArray temp = readBytes(m_dir.filePath(u"Trellowind.tmp"_qs));
    // Compared by length as well as content, as the cells may hold arbitrary bytes.
    QVERIFY(TableFormat::parseTable(std::string_view(temp.constData(), std::size_t(temp.size()))) ==
            table);
}

// Two results are checked. The loopback address comes from the localhost row and is empty when no
// row qualifies. The blocking address is the one that more entries use, or the loopback address
// when there are no entries, or the earlier value when there is neither.
void TestHostsLoader::setsLocalhostAddress_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("loopback");
    QTest::newRow("plain") << QByteArray("127.0.0.1 localhost") << QByteArray("127.0.0.1")
                           << QByteArray("127.0.0.1");
    QTest::newRow("any case") << QByteArray("0.0.0.0 LocalHost") << QByteArray("0.0.0.0")
                              << QByteArray("0.0.0.0");
    QTest::newRow("last wins") << QByteArray("0.0.0.0 localhost\n127.0.0.1 localhost")
                               << QByteArray("127.0.0.1") << QByteArray("127.0.0.1");
    // Only a blocking address counts: other loopback rows and comments are the person's own.
    QTest::newRow("IPv6 loopback rows after it do not count")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo0 localhost\n"
                      "127.0.1.1 localhost\n# localhost\n#0.0.0.0 localhost")
        << QByteArray("127.0.0.1") << QByteArray("127.0.0.1");
    // ::1 is not a blocking address, so nothing is learned: the earlier blocking address stays,
    // while the loopback address is cleared.
    QTest::newRow("IPv6 loopback alone keeps previous")
        << QByteArray("::1 localhost") << QByteArray("previous") << QByteArray();
    QTest::newRow("inline comment after localhost")
        << QByteArray("127.0.0.1 localhost # loopback") << QByteArray("127.0.0.1")
        << QByteArray("127.0.0.1");
    QTest::newRow("comment row keeps previous")
        << QByteArray("# localhost") << QByteArray("previous") << QByteArray();
    QTest::newRow("longer address keeps previous")
        << QByteArray("127.0.0.10 localhost") << QByteArray("previous") << QByteArray();
    QTest::newRow("host only keeps previous")
        << QByteArray("localhost") << QByteArray("previous") << QByteArray();
    // The entries decide: a blocklist keeps 127.0.0.1 localhost above its 0.0.0.0 entries.
    QTest::newRow("blocklist layout")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 localhost.localdomain\n::1 localhost\n"
                      "fe80::1%lo0 localhost\n0.0.0.0 0.0.0.0\n0.0.0.0 ads.example\n"
                      "0.0.0.0 tracker.example\n127.0.0.1 myapp.test\n127.0.0.10 dev.local\n"
                      "127.0.0.100 db.local")
        << QByteArray("0.0.0.0") << QByteArray("127.0.0.1");
    // One entry is enough to settle the blocking address, though no localhost row supplies a
    // loopback address.
    QTest::newRow("entries without a localhost row")
        << QByteArray("0.0.0.0 ads") << QByteArray("0.0.0.0") << QByteArray();
    QTest::newRow("more entries on 127.0.0.1")
        << QByteArray("0.0.0.0 localhost\n127.0.0.1 a.example\n127.0.0.1 b.example\n"
                      "0.0.0.0 c.example")
        << QByteArray("127.0.0.1") << QByteArray("0.0.0.0");
    // One entry on either side, so the address of the localhost row decides, although the other
    // came first in the file.
    QTest::newRow("a tie goes to the loopback row")
        << QByteArray("0.0.0.0 localhost\n127.0.0.1 a.example\n0.0.0.0 b.example")
        << QByteArray("0.0.0.0") << QByteArray("0.0.0.0");
    QTest::newRow("loopback names are no entries")
        << QByteArray("0.0.0.0 ip6-allnodes\n0.0.0.0 BroadcastHost\n0.0.0.0 local\n"
                      "0.0.0.0 localhost.localdomain\n127.0.0.1 a.example\n127.0.0.1 localhost")
        << QByteArray("127.0.0.1") << QByteArray("127.0.0.1");
    QTest::newRow("commented-out entries do not count")
        << QByteArray("127.0.0.1 localhost\n#0.0.0.0 a.example\n# 0.0.0.0 b.example")
        << QByteArray("127.0.0.1") << QByteArray("127.0.0.1");
}

void TestHostsLoader::setsLocalhostAddress()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, loopback);
    HostsFacts facts;
    // A value no file contains, so the checks can tell an address that was left alone from one
    // that was set or cleared.
    facts.blockingAddress = "previous";
    facts.loopbackAddress = "previous";
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, file);
    ScriptedShell shell;
    QVERIFY(
        loadHostsFile(hosts, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), facts).ok());
    QCOMPARE(QByteArray::fromStdString(facts.blockingAddress), address);
    QCOMPARE(QByteArray::fromStdString(facts.loopbackAddress), loopback);
}

void TestHostsLoader::tellsLineEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("crLf");
    QTest::newRow("Debian") << QByteArray("127.0.0.1\tlocalhost\n::1 localhost\n") << false;
    QTest::newRow("Windows") << QByteArray("127.0.0.1 localhost\r\n0.0.0.0 a\r\n") << true;
    // With no break to go by, LF is taken; the same holds for an empty file.
    QTest::newRow("one line, no break") << QByteArray("127.0.0.1 localhost") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("the first break decides") << QByteArray("a b\r\nc d\n") << true;
}

void TestHostsLoader::tellsLineEnds()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, crLf);
    HostsFacts facts;
    facts.lineEnd = crLf ? LineEnd::Lf : LineEnd::CrLf; // the opposite: the load must set it
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, file);
    ScriptedShell shell;
    QVERIFY(
        loadHostsFile(hosts, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), facts).ok());
    QCOMPARE(facts.lineEnd == LineEnd::CrLf, crLf);
}

// Long host cells are cut to 899 bytes when the line has an address and to 900 when the whole line
// is host. The first line has 1990 bytes of host and the second 2000, well past both limits.
void TestHostsLoader::hostCellIsCut()
{
    QByteArray withSpace = QByteArray(9, 'a') + ' ' + QByteArray(1990, 'h');
    HostTable table = load(withSpace);
    QCOMPARE(table.address(0).size(), std::size_t(9));
    QCOMPARE(table.host(0).size(), std::size_t(899));

    table = load(QByteArray(2000, 'x'));
    QCOMPARE(table.address(0).size(), std::size_t(0));
    QCOMPARE(table.host(0).size(), std::size_t(900));
}

// Saves a loaded table and loads it again; the rows must not change. The lines include a comment,
// an empty row, a host without an address, a run of spaces and bytes that are not UTF-8, so a cell
// written in a form that reads back differently would show.
void TestHostsLoader::savedTableLoadsTheSame()
{
    const HostTable first =
        load("# header\n127.0.0.1\tlocalhost\n\n0.0.0.0   a.b # c\n#x\n\xe9 \xff");
    std::string saved;
    for (std::size_t i = 0; i < first.rowCount(); ++i)
        TableFormat::appendRow(saved, first.address(i), first.host(i), LineEnd::CrLf);
    QVERIFY(load(QByteArray::fromStdString(saved)) == first);
}

void TestHostsLoader::reportsProgress()
{
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, "a b\nc d\ne f\n");
    ScriptedShell shell;
    HostsFacts facts;
    QVERIFY(
        loadHostsFile(hosts, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), facts).ok());
    // The order counts too: the first caption belongs to reading the file, the second to filling
    // the list.
    QCOMPARE(shell.captions,
             (QStringList{u"Processing Hosts File"_qs, u"Populating List - Please Wait"_qs}));
    // Three rows give a maximum of 2, one less than their number.
    QCOMPARE(shell.statusMaximum, 2);
}

void TestHostsLoader::unreadableFileIsAnError_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing") << false;
    QTest::newRow("directory") << true;
}

void TestHostsLoader::unreadableFileIsAnError()
{
    QFETCH(bool, directory);
    const QString path = m_dir.filePath(directory ? u"dir"_qs : u"nothing"_qs);
    // A directory exists and has a name like a file, but it cannot be opened for reading as one.
    if (directory)
        QVERIFY(QDir().mkpath(path));
    ScriptedShell shell;
    HostsFacts facts;
    const Result<HostTable> table =
        loadHostsFile(path, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), facts);
    QVERIFY(!table.ok());
    // Both cases give the same message, with the path just as the caller passed it.
    QCOMPARE(table.error().message, u"Cannot open file "_qs + path);
}

void TestHostsLoader::hugeLineAndManyEmptyLines()
{
    // A 32 MB line, then a million empty lines.
    QByteArray file = "0.0.0.0 " + QByteArray(32 << 20, 'h') + '\n' + QByteArray(1000000, '\n');
    const HostTable table = load(file);
    // The break after the long line ends row 0, and the million breaks after it end one empty row
    // each: 1 + 1,000,000. The last break adds no further row.
    QCOMPARE(table.rowCount(), std::size_t(1000001));
    // The cut does not depend on how long the line is: 32 MiB of host end at the same 899 bytes.
    QCOMPARE(table.host(0).size(), std::size_t(899));
    QCOMPARE(table.host(1000000).size(), std::size_t(0));
}

void TestHostsLoader::rowsMatchTheTemporaryFile()
{
    // Random files over the bytes that matter to the passes: the rows built in place must
    // always equal what reading the temporary file back would give.
    static const char alphabet[] = {' ', ' ', '\t',   '\r',   '\n',   '\n', '#',
                                    'a', 'b', '\x01', '\xff', '\x1a', '.',  '0'};
    // A fixed seed, so the 3000 files are the same in each run and a failure can be repeated.
    QRandomGenerator rng(20261216);
    const QString temp = m_dir.filePath(u"Trellowind.tmp"_qs);
    for (int round = 0; round < 3000; ++round) {
        QByteArray file;
        // The upper bound is not included: sizes run from 0 to 59, so empty files occur as well.
        const int size = int(rng.bounded(0, 60));
        // Space and line feed stand twice among the 14 characters and come up twice as often,
        // which gives many short lines, empty lines and runs of blanks.
        for (int i = 0; i < size; ++i)
            file.append(alphabet[rng.bounded(int(sizeof alphabet))]);
        // About one file in eight ends in a run of 895 to 904 letters, on both sides of the length
        // at which host cells are cut.
        if (rng.bounded(8) == 0)
            file.append(QByteArray(int(rng.bounded(895, 905)), 'h'));
        const HostTable table = load(file);
        const QByteArray written = readBytes(temp);
        // On failure the file is printed in hexadecimal, since its control characters and stray
        // bytes would not be readable in the log.
        QVERIFY2(TableFormat::parseTable(
                     std::string_view(written.constData(), std::size_t(written.size()))) == table,
                 file.toHex().constData());
    }
}

QTEST_GUILESS_MAIN(TestHostsLoader)
#include "test_hosts_loader.moc"
