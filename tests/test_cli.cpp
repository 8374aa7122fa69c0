/*
 * Runs the command line program's commands against hosts files made for the purpose and compares
 * the exit code, both output streams and the bytes left on disk. Many tests go through run(),
 * which calls runCli() in this process on string streams; those that need real argument bytes, a
 * kill or a process of its own start the built program instead. Qt Test calls init() before each
 * data row, so the files of one row never reach the next. The tests share just that temporary
 * directory, and within a test the order of commands matters, since each works on the files the
 * one before it left. Exit code 0 stands for success, 1 for a command that failed and 2 for a
 * usage mistake.
 */
#include "cli/Cli.h"
#include "cli/CliShell.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFiles.h"
#include "support/ZipFixture.h"
#include "system/LinuxPlatform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>
#include <sys/stat.h>

using namespace trellowind;
using namespace trellowind::test;

// Qt Test finds the tests through the private slots: a slot with the suffix _data fills the table
// for the slot of the same name, which then runs once for each row. A helper must therefore stay
// out of the slots section, or it would be run as a test.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void show_data();
    void show();
    void save();
    void deleteLine_data();
    void deleteLine();
    void usageMistakes_data();
    void usageMistakes();
    void firstOfHelpAndMistakeWins_data();
    void firstOfHelpAndMistakeWins();
    void unreadableHostsFile_data();
    void unreadableHostsFile();
    void missingFileIsCreated();
    void importsAndSort_data();
    void importsAndSort();
    void lineAndFileCommands_data();
    void lineAndFileCommands();
    void blocklistHeaderKeepsTheBlockingAddress_data();
    void blocklistHeaderKeepsTheBlockingAddress();
    void backupThenRestore();
    void readOnlyGatesCommands();
    void dnsStatus();
    void whitelistCommands();
    void downloadFromStockServer();
    void failedDownloadExitsOne_data();
    void failedDownloadExitsOne();
    void downloadWithoutTheListExitsOne();
    void helpKeepsSummariesInOneColumn();
    void progressCountsOnlyWhatIsUnderWay();
    void runsAsAProgram();
    void hostsFileLinkIsKept_data();
    void hostsFileLinkIsKept();
    void pathsAreTheBytesGiven_data();
    void pathsAreTheBytesGiven();
    void failedOutputIsAnError();
    void killedSaveLeavesOldOrNewFile();
    void outsideChangeIsNotOverwritten_data();
    void outsideChangeIsNotOverwritten();
    void removeBlockingKeepsAnOutsideChange();
    void losingTextNeedsAllowLoss_data();
    void losingTextNeedsAllowLoss();

private:
    // What one call in this process gave back. The streams are kept apart so that a test can
    // require an error to leave standard output empty, and a success to leave standard error
    // empty.
    struct Run
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    // Takes its argument by value because it builds the full command line in it.
    Run run(QStringList args);
    // Gives the path only and creates nothing, so a test that never writes to it starts without a
    // hosts file, as missingFileIsCreated() needs.
    QString hosts() const { return m_dir->filePath(u"hosts"_qs); }
    QString data() const { return m_dir->filePath(u"data"_qs); }

    // Owns the directory of the current row. Replacing or destroying the object deletes the
    // directory with everything in it, so no test removes its files itself.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// The two path options go before the test's own arguments. A test that ends in a bare --data-dir
// then really has it last on the line; with the paths appended, it would take --hosts-file as its
// value. With an empty argument list the command line still holds both paths but no command.
TestCli::Run TestCli::run(QStringList args)
{
    args = QStringList{u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data()} + args;
    // New streams for each call, so a test that runs several commands sees the text of each one
    // alone.
    std::ostringstream out;
    std::ostringstream err;
    const int code = runCli(args, out, err);
    return {code, QByteArray::fromStdString(out.str()), QByteArray::fromStdString(err.str())};
}

void TestCli::show_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("output");
    // The first run of blanks in a line is what splits it into two columns, printed with one tab
    // between them: two blanks before localhost become a tab, while the blank in "ads # x" belongs
    // to the second column and stays. CR LF and LF are both accepted, and the last line gets the
    // LF it lacked.
    QTest::newRow("rows") << QByteArray("# hi\r\n127.0.0.1  localhost\n0.0.0.0\tads # x")
                          << QByteArray("#\thi\n127.0.0.1\tlocalhost\n0.0.0.0\tads # x\n");
    // An empty file still makes one row with two empty columns, so a tab and an LF are printed.
    QTest::newRow("empty file") << QByteArray() << QByteArray("\t\n");
    // The bytes 0xff and 0xfe cannot occur in UTF-8. Decoding the file as UTF-8 and encoding it
    // again would replace them, so the row fails if the content takes that way.
    QTest::newRow("bytes pass through")
        << QByteArray("\xff \xfe\x01z") << QByteArray("\xff\t\xfe\x01z\n");
}

void TestCli::show()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, output);
    writeBytes(hosts(), file);
    const Run r = run({u"show"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, output);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(readBytes(hosts()), file); // showing never writes
    QVERIFY(!QFileInfo::exists(data() + u"/Trellowind.tmp"_qs));
}

void TestCli::save()
{
    // The input has two blanks, two tabs, an empty line and no LF at the end. All of it comes out
    // in one form: a single tab between the columns and an LF after each row.
    writeBytes(hosts(), "# hi\n127.0.0.1  localhost\n\n0.0.0.0\t\tads");
    const Run r = run({u"save"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());
    // The file's LF line ends stay; an empty row is an empty line.
    QCOMPARE(readBytes(hosts()), QByteArray("#\thi\n127.0.0.1\tlocalhost\n\n0.0.0.0\tads\n"));
}

void TestCli::deleteLine_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QByteArray>("saved");
    // ROW counts from 1. The two rows take both ends of a file of three lines, where an index that
    // is off by one would delete b or point outside the table.
    QTest::newRow("first") << u"1"_qs << QByteArray("b\t2\nc\t3\n");
    QTest::newRow("last") << u"3"_qs << QByteArray("a\t1\nb\t2\n");
}

void TestCli::deleteLine()
{
    QFETCH(QString, row);
    QFETCH(QByteArray, saved);
    writeBytes(hosts(), "a 1\nb 2\nc 3\n");
    const Run r = run({u"delete-line"_qs, row});
    QCOMPARE(r.code, 0);
    QCOMPARE(readBytes(hosts()), saved);
}

void TestCli::usageMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("no command given");
    QTest::newRow("unknown command")
        << QStringList{u"frobnicate"_qs} << QByteArray("unknown command frobnicate");
    QTest::newRow("unknown option")
        << QStringList{u"--nope"_qs, u"show"_qs} << QByteArray("unknown option --nope");
    QTest::newRow("missing ROW") << QStringList{u"delete-line"_qs}
                                 << QByteArray("delete-line takes ROW");
    QTest::newRow("extra argument")
        << QStringList{u"show"_qs, u"x"_qs} << QByteArray("show takes no arguments");
    QTest::newRow("empty hosts file path")
        << QStringList{u"--hosts-file="_qs, u"show"_qs} << QByteArray("--hosts-file needs a value");
    // Here the empty value is an argument of its own, not the part after an equals sign, and it
    // must be refused in the same way.
    QTest::newRow("empty data dir") << QStringList{u"--data-dir"_qs, QString(), u"show"_qs}
                                    << QByteArray("--data-dir needs a value");
    // usageMistakes() writes a hosts file of two lines, so 0 and 3 are the nearest values outside
    // the range. The upper bound in the message comes from that file: with another number of lines
    // there, these messages change too.
    QTest::newRow("ROW zero") << QStringList{u"delete-line"_qs, u"0"_qs}
                              << QByteArray("ROW must be a line number from 1 to 2");
    QTest::newRow("ROW past the end") << QStringList{u"delete-line"_qs, u"3"_qs}
                                      << QByteArray("ROW must be a line number from 1 to 2");
    QTest::newRow("ROW not a number") << QStringList{u"delete-line"_qs, u"two"_qs}
                                      << QByteArray("ROW must be a line number from 1 to 2");
    // A double dash is not taken as the end of the options, so it gets the message of an unknown
    // option and show is not run.
    QTest::newRow("double dash alone")
        << QStringList{u"--"_qs, u"show"_qs} << QByteArray("unknown option --");
    QTest::newRow("one dash before a long option")
        << QStringList{u"-overwrite"_qs, u"show"_qs} << QByteArray("unknown option -overwrite");
    QTest::newRow("value after a switch") << QStringList{u"--overwrite=yes"_qs, u"show"_qs}
                                          << QByteArray("unknown option --overwrite=yes");
    // This works because run() puts its own path options first, which leaves nothing after this
    // one to serve as its value.
    QTest::newRow("path option last")
        << QStringList{u"--data-dir"_qs} << QByteArray("--data-dir needs a value");
    // Arguments of the wrong kind are usage mistakes too, whichever command takes them.
    QTest::newRow("why an empty name")
        << QStringList{u"why"_qs, QString()}
        << QByteArray("NAME must be a host name such as ads.example.com, not \"\"");
    QTest::newRow("why two words")
        << QStringList{u"why"_qs, u"ads example"_qs}
        << QByteArray("NAME must be a host name such as ads.example.com, not \"ads example\"");
    QTest::newRow("why an address")
        << QStringList{u"why"_qs, u"10.0.0.5"_qs}
        << QByteArray("NAME must be a host name such as ads.example.com, not \"10.0.0.5\"");
    QTest::newRow("version not a number")
        << QStringList{u"restore-version"_qs, u"abc"_qs}
        << QByteArray("N must be a version number as history prints it, not \"abc\"");
    QTest::newRow("version zero")
        << QStringList{u"restore-version"_qs, u"0"_qs}
        << QByteArray("N must be a version number as history prints it, not \"0\"");
    // The value of +2 would be a valid version, so this row shows that the written form counts:
    // digits only, with no sign.
    QTest::newRow("version with a sign")
        << QStringList{u"restore-version"_qs, u"+2"_qs}
        << QByteArray("N must be a version number as history prints it, not \"+2\"");
    QTest::newRow("version a fraction")
        << QStringList{u"restore-version"_qs, u"1.5"_qs}
        << QByteArray("N must be a version number as history prints it, not \"1.5\"");
    QTest::newRow("list not mvps or hphosts")
        << QStringList{u"check-update"_qs, u"easylist"_qs}
        << QByteArray("LIST must be mvps or hphosts, not \"easylist\"");
}

// Arguments are judged from left to right, and the first one that settles the outcome ends the
// matter. In "--help --nope" the help comes first and the code is 0; in "--nope -h" the unknown
// option comes first, so the code is 2 and the help is not reached.
void TestCli::firstOfHelpAndMistakeWins_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("help, then an unknown option")
        << QStringList{u"--help"_qs, u"--nope"_qs} << 0 << QByteArray("Usage: trellowind-cli");
    QTest::newRow("unknown option, then help")
        << QStringList{u"--nope"_qs, u"-h"_qs} << 2 << QByteArray();
    QTest::newRow("version, then a value after a switch")
        << QStringList{u"--version"_qs, u"--allow-loss=1"_qs} << 0
        << QByteArray("trellowind-cli " TRELLOWIND_VERSION "\n");
    QTest::newRow("help, then a path option without its value")
        << QStringList{u"-h"_qs, u"--hosts-file"_qs} << 0 << QByteArray("Usage: trellowind-cli");
    QTest::newRow("empty path, then help")
        << QStringList{u"--hosts-file="_qs, u"--help"_qs} << 2 << QByteArray();
}

void TestCli::firstOfHelpAndMistakeWins()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    const Run r = run(args);
    QCOMPARE(r.code, code);
    // The column holds a prefix, so the help text can grow without a change here. An empty prefix
    // fits any output, which leaves the rows with code 2 to be decided by the exit code and the
    // error text.
    QVERIFY2(r.out.startsWith(out), r.out.constData());
    // Checks both directions at once: success must leave standard error empty, and a mistake must
    // write something to it.
    QCOMPARE(r.err.isEmpty(), code == 0);
}

void TestCli::usageMistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    // Two lines, because the ROW messages name 2 as the last valid number. The same bytes are
    // compared at the end to show that a mistake leaves the file alone.
    writeBytes(hosts(), "a 1\nb 2\n");
    const Run r = run(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith(QByteArray(QByteArray("ERROR: ") + message)), r.err.constData());
    // Only a missing command gets the whole usage; any other mistake its message and a pointer
    // to --help, so that the message stays on the screen.
    if (args.isEmpty()) {
        QVERIFY(r.err.contains("\n\nUsage: trellowind-cli"));
    } else {
        // Two line ends are the message line and the pointer line. A message that ran over a
        // second line, or a usage text added after it, would raise the count.
        QCOMPARE(r.err.count('\n'), 2);
        QVERIFY2(
            r.err.endsWith("\nRun trellowind-cli --help for the commands and their arguments.\n"),
            r.err.constData());
    }
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readBytes(hosts()), QByteArray("a 1\nb 2\n"));
}

void TestCli::unreadableHostsFile_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("directory") << false;
    QTest::newRow("named pipe, which must not hang the load") << true;
}

// Opening a named pipe for reading waits until some process opens it for writing, and here none
// does. The load has to recognise that the path is no regular file without waiting on it;
// otherwise this test would not return.
void TestCli::unreadableHostsFile()
{
    QFETCH(bool, pipe);
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(hosts()).constData(), 0644), 0);
    else
        QVERIFY(QDir().mkpath(hosts()));
    const Run r = run({u"show"_qs});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, "ERROR: Cannot open file " + hosts().toUtf8() + "\n");
    QCOMPARE(r.out, QByteArray());
    // What stood at the path must still be there in the same kind. A command that answered the
    // failed load by creating a default file would turn the pipe into a regular file.
    QCOMPARE(QFileInfo(hosts()).isDir(), !pipe);
    QCOMPARE(QFileInfo(hosts()).isFile(), false);
}

// With no hosts file, even show writes one with the default text. The output has a tab before
// localhost and the file a blank: show prints the columns of the table, while the file holds the
// default text as it is.
void TestCli::missingFileIsCreated()
{
    const Run r = run({u"show"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.count('\n'), 19);
    QVERIFY(r.out.endsWith("127.0.0.1\tlocalhost\n"));
    // A new file ends its lines with LF.
    QVERIFY(readBytes(hosts()).endsWith("127.0.0.1 localhost\n"));
}

void TestCli::importsAndSort_data()
{
    QTest::addColumn<QStringList>("args"); // "FILE" stands for the chosen file
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("sort") << QStringList{u"sort"_qs}
                          << QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\ta\n"
                                        "127.0.0.1\tb\n");
    // Replace and append keep the text of the lines, blanks included, and only add the missing LF.
    // Merge builds rows anew, which is why its result has tabs and moves c to 127.0.0.1.
    QTest::newRow("replace") << QStringList{u"replace"_qs, u"FILE"_qs} << QByteArray("0.0.0.0 c\n");
    QTest::newRow("append") << QStringList{u"append"_qs, u"FILE"_qs}
                            << QByteArray("127.0.0.1 localhost\n0.0.0.0 b\n127.0.0.1 a\n"
                                          "0.0.0.0 c\n");
    QTest::newRow("merge") << QStringList{u"merge"_qs, u"FILE"_qs}
                           << QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\ta\n"
                                         "127.0.0.1\tb\n127.0.0.1\tc\n");
}

void TestCli::importsAndSort()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, result);
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 b\n127.0.0.1 a\n");
    const QString chosen = m_dir->filePath(u"list.txt"_qs);
    writeBytes(chosen, "0.0.0.0 c");
    // Exchanges the placeholder inside the strings for a path known only at run time, as the data
    // function has run before init() made this row's directory. The command names are in lower
    // case, so they cannot contain the placeholder.
    args.replaceInStrings(u"FILE"_qs, chosen);
    const Run r = run(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(readBytes(hosts()), result);

    // A chosen file that cannot be read ends in the error path, with nothing written.
    if (args.size() == 2) {
        // Two arguments mean one of the imports; sort has one and skips this block. The first run
        // has changed the hosts file, so it gets new content to compare with after the failed
        // import.
        writeBytes(hosts(), "0.0.0.0 b\n");
        const Run missing = run({args.front(), m_dir->filePath(u"none.txt"_qs)});
        QCOMPARE(missing.code, 1);
        QVERIFY(missing.err.startsWith("ERROR: Cannot open file "));
        QCOMPARE(readBytes(hosts()), QByteArray("0.0.0.0 b\n"));
    }
}

void TestCli::lineAndFileCommands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("out");
    // The new line is one argument with two blanks in it, and it is split into columns like a line
    // of a file. The other rows come out with tabs as well, because the command writes the whole
    // table back.
    QTest::newRow("add-line") << QStringList{u"add-line"_qs, u"0.0.0.0  c.example"_qs}
                              << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb\n"
                                            "127.0.0.1\ta\n0.0.0.0\tc.example\n")
                              << QByteArray();
    QTest::newRow("toggle-comment") << QStringList{u"toggle-comment"_qs, u"3"_qs}
                                    << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb\n"
                                                  "#127.0.0.1\ta\n")
                                    << QByteArray();
    // One entry on each address: the localhost row's 127.0.0.1 decides. The localhost row
    // itself stays.
    QTest::newRow("swap-localhost") << QStringList{u"swap-localhost"_qs}
                                    << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb\n"
                                                  "0.0.0.0\ta\n")
                                    << QByteArray();
    // A line break inside the argument separates the columns as a blank would. One row is added,
    // never two, so a single add-line cannot bring in a second line.
    QTest::newRow("add-line with a line break")
        << QStringList{u"add-line"_qs, u"0.0.0.0\nc.example"_qs}
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb\n127.0.0.1\ta\n0.0.0.0\tc.example\n")
        << QByteArray();
    // The kept localhost row needs no new one.
    QTest::newRow("remove-blocking")
        << QStringList{u"remove-blocking"_qs} << QByteArray("127.0.0.1 localhost\n0.0.0.0 b\n")
        << QByteArray("Your changes have been made\n");
}

void TestCli::lineAndFileCommands()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, out);
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 b\n127.0.0.1 a\n");
    const Run r = run(args);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(readBytes(hosts()), result);
}

void TestCli::blocklistHeaderKeepsTheBlockingAddress_data()
{
    QTest::addColumn<QStringList>("args"); // "FILE" stands for the chosen file
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("out");
    // The head that sort, merge and whitelist-add put above the entries: one localhost row, then
    // an empty line.
    const QByteArray top = "127.0.0.1\tlocalhost\n\n";
    // Sort File and Add in Whitelist Items save the table first; Merge does not.
    const QByteArray kept = "127.0.0.10 dev.local\n255.255.255.255 broadcasthost\n"
                            "fe80::1%lo0 localhost\n";
    const QByteArray saved = "127.0.0.10\tdev.local\n255.255.255.255\tbroadcasthost\n"
                             "fe80::1%lo0\tlocalhost\n";
    QTest::newRow("sort") << QStringList{u"sort"_qs}
                          << top + "0.0.0.0\tads.example\n127.0.0.1\tlocalhost.localdomain\n" +
                                 saved
                          << QByteArray();
    QTest::newRow("merge") << QStringList{u"merge"_qs, u"FILE"_qs}
                           << top +
                                  "0.0.0.0\t127.0.0.1.nip.io\n0.0.0.0\tads.example\n"
                                  "0.0.0.0\tb.example\n10.0.0.0 net.example\n"
                                  "127.0.0.1 localhost.localdomain\n" +
                                  kept
                           << QByteArray();
    QTest::newRow("whitelist-add") << QStringList{u"whitelist-add"_qs}
                                   << top +
                                          "0.0.0.0\tads.example\n0.0.0.0\twhite.example\n"
                                          "127.0.0.1\tlocalhost.localdomain\n" +
                                          saved
                                   << QByteArray();
    // The entries on 0.0.0.0 go; the loopback rows, 127.0.0.10 and the IPv6 rows stay, and
    // the kept localhost row needs no new one.
    QTest::newRow("remove-blocking")
        << QStringList{u"remove-blocking"_qs}
        << QByteArray("# Title: a public list\n127.0.0.1 localhost\n"
                      "127.0.0.1 localhost.localdomain\n255.255.255.255 broadcasthost\n"
                      "::1 localhost\nfe80::1%lo0 localhost\n127.0.0.10 dev.local\n")
        << QByteArray("Your changes have been made\n");
    QTest::newRow("swap-localhost")
        << QStringList{u"swap-localhost"_qs}
        << QByteArray("#\tTitle: a public list\n127.0.0.1\tlocalhost\n"
                      "127.0.0.1\tlocalhost.localdomain\n255.255.255.255\tbroadcasthost\n"
                      "::1\tlocalhost\nfe80::1%lo0\tlocalhost\n127.0.0.10\tdev.local\n"
                      "127.0.0.1\tads.example\n")
        << QByteArray();
}

// The header of a widely used public blocklist names IPv6 localhost rows after the blocking
// one; a developer's own 127.0.0.x mappings sit beside it. Every command blocks on 0.0.0.0,
// the address the entries use, and leaves the loopback rows (127.0.0.1 localhost.localdomain)
// and the other rows as they are.
void TestCli::blocklistHeaderKeepsTheBlockingAddress()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, out);
    writeBytes(hosts(), "# Title: a public list\n127.0.0.1 localhost\n"
                        "127.0.0.1 localhost.localdomain\n255.255.255.255 broadcasthost\n"
                        "::1 localhost\nfe80::1%lo0 localhost\n127.0.0.10 dev.local\n"
                        "0.0.0.0 ads.example\n");
    QDir().mkpath(data());
    writeBytes(data() + u"/whitelist.txt"_qs, "white.example\n");
    const QString chosen = m_dir->filePath(u"list.txt"_qs);
    // Three cases for merge: a plain blocking entry, an address that blocks nothing and must stay
    // as it is, and a host name that begins like an address, which must be read as a name and not
    // mistaken for 127.0.0.1.
    writeBytes(chosen, "0.0.0.0 b.example\n10.0.0.0 net.example\n0.0.0.0 127.0.0.1.nip.io\n");
    args.replaceInStrings(u"FILE"_qs, chosen);
    const Run r = run(args);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(readBytes(hosts()), result);
}

// The four commands form a chain: restoring must fail while there is no backup, then a backup is
// made, the hosts file is overwritten with the default text, and the backup is brought back.
void TestCli::backupThenRestore()
{
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 mine\n");
    const Run none = run({u"restore-backup"_qs});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.err, QByteArray("ERROR: \"Restore Backup\" is not available: there is no "
                                  "backup file; make one with backup\n"));
    const Run backup = run({u"backup"_qs});
    QCOMPARE(backup.code, 0);
    QCOMPARE(backup.out, QByteArray("Backup Successfully Created\n"));
    const Run reset = run({u"restore-default"_qs});
    QCOMPARE(reset.code, 0);
    QVERIFY(readBytes(hosts()).contains("Microsoft"));
    const Run restored = run({u"restore-backup"_qs});
    QCOMPARE(restored.code, 0);
    // The restored file has tabs where the first one had blanks, so this comparison would also
    // fail if the hosts file had simply never been changed.
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tmine\n"));
}

void TestCli::readOnlyGatesCommands()
{
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    // Grants write access to the owner and none at all to others. Making the file writeable again
    // by a fixed set of permissions would differ from this and be noticed below.
    QFile::setPermissions(hosts(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The reference is read back and not taken from the flags set above, because Qt also reports
    // flags for the current user that were not passed in.
    const QFile::Permissions before = QFile::permissions(hosts());
    QCOMPARE(run({u"read-only"_qs}).code, 0);
    const Run refused = run({u"add-line"_qs, u"0.0.0.0 x"_qs});
    const Run toggledBack = run({u"read-only"_qs}); // before any check can fail
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, QByteArray("ERROR: \"Add Line\" is not available: the hosts file is "
                                     "read-only (read-only makes it writeable)\n"));
    QCOMPARE(toggledBack.code, 0);
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n"));
    QCOMPARE(QFile::permissions(hosts()), before);
    // Shows that the refusal came from the read-only state alone: the same command succeeds once
    // the state is undone.
    QCOMPARE(run({u"add-line"_qs, u"0.0.0.0 x"_qs}).code, 0);
}

void TestCli::whitelistCommands()
{
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 b.example\n");
    // Row 2 is a.example. The command takes it out of the hosts file and puts its bare name into
    // the whitelist, and the two commands below work with that whitelist.
    QCOMPARE(run({u"whitelist-delete"_qs, u"2"_qs}).code, 0);
    // A new whitelist gets LF line ends; the hosts file keeps its own.
    QCOMPARE(readBytes(data() + u"/whitelist.txt"_qs), QByteArray("a.example\n"));
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb.example\n"));
    // Puts a.example back into the hosts file while the whitelist still names it, so that
    // whitelist-remove has something to take out.
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 b.example\n");
    QCOMPARE(run({u"whitelist-remove"_qs}).code, 0);
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb.example\n"));
    QCOMPARE(run({u"whitelist-add"_qs}).code, 0);
    // b.example, the one blocking entry, gives 0.0.0.0.
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\ta.example\n"
                                            "0.0.0.0\tb.example\n"));
}

void TestCli::dnsStatus()
{
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    const Run r = run({u"dns-status"_qs});
    QCOMPARE(r.code, 0);
    // This machine may or may not run a caching resolver; the answer is one of the two.
    QVERIFY2(r.out == "DNS Service IS running\n" || r.out == "DNS Service is NOT running\n",
             r.out.constData());
}

// Proves the client against an HTTP server nobody here wrote: python3's http.server.
void TestCli::downloadFromStockServer()
{
    // The directories under the root mirror the path of the request: the program adds
    // /winhelp2002/hosts.zip to the base address from its settings.
    const QString root = m_dir->filePath(u"www"_qs);
    QVERIFY(QDir().mkpath(root + u"/winhelp2002"_qs));
    QVERIFY(writeZip(root + u"/winhelp2002/hosts.zip"_qs,
                     {{"HOSTS", "# list\r\n0.0.0.0 ads.example\r\n"}}));
    // Listening on port 0 makes the system pick a free port. The probe has to be closed before
    // python3 starts, since the server could not bind a port that is still in use.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(u"python3"_qs, {u"-m"_qs, u"http.server"_qs, QString::number(port), u"--bind"_qs,
                                 u"127.0.0.1"_qs, u"--directory"_qs, root});
    // Without python3 the row is skipped and not failed. QSKIP leaves the function here, before
    // there is a process for the guard below to stop.
    if (!server.waitForStarted(5000))
        QSKIP("python3 is not available");
    // A failed QVERIFY or QCOMPARE returns from the function at once. The guard stops the server
    // on each of those paths, not only at the end.
    const auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(3000);
    });
    QTcpSocket socket;
    // A started process does not yet listen. Each try waits up to 100 ms for the connection and 50
    // ms before the next, so a slow start has about 15 seconds, while a quick one costs hardly any
    // time.
    for (int i = 0; i < 100; ++i) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            break;
        QTest::qWait(50);
    }
    QVERIFY(socket.state() == QAbstractSocket::ConnectedState);
    socket.disconnectFromHost();

    QDir().mkpath(data());
    writeBytes(data() + u"/Trellowind.ini"_qs,
               "[Sources]\r\nMVPsHosts=http://127.0.0.1:" + QByteArray::number(port) + "\r\n");
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    const Run downloaded = run({u"download"_qs, u"mvps"_qs, u"replace"_qs});
    QCOMPARE(downloaded.err, QByteArray());
    QCOMPARE(downloaded.code, 0);
    // The list takes the hosts file's LF line ends.
    QCOMPARE(readBytes(hosts()), QByteArray("# list\n0.0.0.0 ads.example\n"));
    // The downloaded archive is a working file and must be gone from the data directory after a
    // successful import.
    QVERIFY(!QFile::exists(data() + u"/hosts.zip"_qs));
    const Run checked = run({u"check-update"_qs, u"mvps"_qs});
    QCOMPARE(checked.code, 0);
    QVERIFY2(checked.out.startsWith("MVPsHosts:\n\nYour Last Download:\n      "),
             checked.out.constData());
    QVERIFY2(checked.out.contains("\n\nCurrent file date: \n      "), checked.out.constData());
    QVERIFY2(!checked.out.contains("1899"), checked.out.constData()); // it sends Last-Modified
}

void TestCli::failedDownloadExitsOne_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("download") << QStringList{u"download"_qs, u"hphosts"_qs, u"merge"_qs};
    QTest::newRow("check") << QStringList{u"check-update"_qs, u"hphosts"_qs};
}

void TestCli::failedDownloadExitsOne()
{
    QFETCH(QStringList, args);
    // Takes a free port and closes it again, so that nothing listens there and the connection is
    // refused on this machine, with no need for an outside network.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(probe.serverPort());
    probe.close();
    QDir().mkpath(data());
    writeBytes(data() + u"/Trellowind.ini"_qs, "[Sources]\r\nHpHosts=" + base + "\r\n");
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    const Run r = run(args);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out.right(43), QByteArray("Trellowind Cannot connect to the website\n").right(43));
    QCOMPARE(r.err, QByteArray("ERROR: the download or check failed\n"));
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n"));
    // The server is just as unreachable here, yet the code is 2 and not 1: an unknown list name
    // counts as a usage mistake, not as a failed download.
    const Run usage = run({u"download"_qs, u"nolist"_qs, u"merge"_qs});
    QCOMPARE(usage.code, 2);
}

void TestCli::downloadWithoutTheListExitsOne()
{
    ScriptedHttpServer server;
    // The fixture writes archives to disk only, so the archive is made as a file outside the data
    // directory and its bytes are then given to the server as a single chunk.
    const QString zip = m_dir->filePath(u"list.zip"_qs);
    QVERIFY(writeZip(zip, {{"README", "no list in here"}}));
    HttpScript script;
    script.chunks = {readBytes(zip)};
    server.setScript("/winhelp2002/hosts.zip", script);
    QDir().mkpath(data());
    writeBytes(data() + u"/Trellowind.ini"_qs, "[Sources]\r\nMVPsHosts=" + server.base() + "\r\n");
    // What an earlier attempt left: it must not stand in for the missing member.
    writeBytes(data() + u"/HOSTS"_qs, "0.0.0.0 stale.example\r\n");
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    const Run r = run({u"download"_qs, u"mvps"_qs, u"replace"_qs});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("ERROR: Cannot open file ") &&
                 r.err.contains("holds no file named HOSTS"),
             r.err.constData());
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n"));
    // The leftover file is deleted and not only ignored, even though the command fails, so a later
    // attempt cannot find it. The archive has to go on this path too.
    QVERIFY(!QFile::exists(data() + u"/HOSTS"_qs));
    QVERIFY(!QFile::exists(data() + u"/hosts.zip"_qs));
}

void TestCli::helpKeepsSummariesInOneColumn()
{
    const Run r = run({u"--help"_qs});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    const qsizetype from = lines.indexOf("Commands:");
    // The index is -1 when the heading is missing and 0 when it is the first line; both fail,
    // because the usage has to stand before it.
    QVERIFY(from > 0);
    // The command, its arguments, at least two blanks, the summary.
    static const QRegularExpression row(u"^  [a-z-]+(?: [A-Z]+)*( {2,})\\S"_qs);
    // Holds -1 until the first command row sets the column that the rows after it must match. The
    // end of the captured blanks is where the summary starts: in a row of two blanks, a command of
    // four letters and two more blanks, that is 8.
    qsizetype column = -1;
    for (qsizetype i = from + 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QRegularExpressionMatch match = row.match(QString::fromUtf8(lines[i]));
        // From the heading to the end of the output, each line that is not empty must have the
        // form of a command row. Other text placed after the commands fails here.
        QVERIFY2(match.hasMatch(), lines[i].constData());
        if (column < 0)
            column = match.capturedEnd(1);
        QCOMPARE(match.capturedEnd(1), column);
    }
    QVERIFY(column > 0);
}

// Calls the shell as a load and then a transfer would, and reads back what it drew. A count
// belongs on the line only while work is under way; the extent left over from the load must not
// show up beside an idle text or the next caption.
void TestCli::progressCountsOnlyWhatIsUnderWay()
{
    std::ostringstream out;
    std::ostringstream progress;
    CliShell shell(out);
    shell.setProgressStream(&progress);
    // A load of three lines, then its idle status: the bar's extent stays at 2.
    shell.setStatusMaximum(2);
    shell.setStatusPosition(0);
    shell.setStatusCaption(u"Populating List - Please Wait"_qs);
    shell.setStatusPosition(2);
    shell.setStatusPosition(0);
    shell.setStatusCaption(u"3 Lines - Idle"_qs);
    // A transfer: the caption first, then the announced length and the bytes.
    shell.setStatusCaption(u"Connecting to Site"_qs);
    // The length arrives after the caption, so "Connecting to Site" is first drawn alone and then,
    // at position 4000, as "Connecting to Site: 4000 of 9000".
    shell.setStatusMaximum(9000);
    shell.setStatusPosition(0);
    shell.setStatusPosition(4000);
    shell.setStatusMaximum(0);
    shell.setStatusPosition(0);
    shell.setStatusCaption(u"4 Lines - Idle"_qs);
    shell.finishProgress();
    // The shell redraws one terminal line by returning to its start with CR, so splitting at CR
    // gives the successive states of that line. The escape sequence that clears the rest of the
    // line and the final LF are removed before comparing.
    QStringList drawn = QString::fromStdString(progress.str()).split(u'\r', Qt::SkipEmptyParts);
    for (QString& line : drawn)
        line.remove(u"\x1b[K"_qs).remove(u'\n');
    QVERIFY2(drawn.contains(u"Populating List - Please Wait: 2 of 2"_qs),
             qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(u"3 Lines - Idle"_qs), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(u"Connecting to Site"_qs), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(u"Connecting to Site: 4000 of 9000"_qs), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(u"4 Lines - Idle"_qs), qPrintable(drawn.join(u'|')));
    // Position 0 means that nothing has been done yet or that the work is over, so no drawn line
    // may show a count starting at 0, nor a count of any size after an idle text.
    for (const QString& line : std::as_const(drawn)) {
        QVERIFY2(!line.contains(u": 0"_qs), qPrintable(line));
        QVERIFY2(!line.contains(u"Idle:"_qs), qPrintable(line));
    }
}

void TestCli::hostsFileLinkIsKept_data()
{
    // Every way of writing the hosts file follows its link; only the program's own files
    // replace one.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("save") << QStringList{u"save"_qs};
    QTest::newRow("add-line") << QStringList{u"add-line"_qs, u"0.0.0.0 c.example"_qs};
    QTest::newRow("sort") << QStringList{u"sort"_qs};
    QTest::newRow("append") << QStringList{u"append"_qs, u"LIST"_qs};
    QTest::newRow("merge") << QStringList{u"merge"_qs, u"LIST"_qs};
    QTest::newRow("replace") << QStringList{u"replace"_qs, u"LIST"_qs};
    QTest::newRow("remove-blocking") << QStringList{u"remove-blocking"_qs};
    QTest::newRow("restore-default") << QStringList{u"restore-default"_qs};
}

void TestCli::hostsFileLinkIsKept()
{
    QFETCH(QStringList, args);
    // The real file lies in another directory than the link. Moving a finished temporary file onto
    // the link's path would put a regular file in its place and leave this one as it was.
    const QString real = m_dir->filePath(u"etc/hosts.real"_qs);
    writeBytes(real, "127.0.0.1 localhost\n0.0.0.0 b\n");
    QVERIFY(QFile::link(real, hosts()));
    const QString list = m_dir->filePath(u"list"_qs);
    writeBytes(list, "0.0.0.0 listed.example\n");
    args.replaceInStrings(u"LIST"_qs, list);
    const QFileInfo before(real);
    // The time is copied before the command runs, and a new QFileInfo is made for the comparison
    // afterwards, because one object may go on reporting what it read first.
    const QDateTime modified = before.lastModified();
    QTest::qWait(20); // a later modification time for the rewritten file
    const Run r = run(args);
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY(QFileInfo(hosts()).isSymLink());
    QCOMPARE(QFileInfo(hosts()).symLinkTarget(), real);
    // A later time proves that the command wrote to the target itself. It serves each row alike,
    // with no need for the expected content of eight different commands.
    QVERIFY(QFileInfo(real).lastModified() > modified);
}

void TestCli::pathsAreTheBytesGiven_data()
{
    // Arguments after the program, for sh; $H names the test's directory, and printf makes
    // the bytes (\351 is Latin-1 e-acute, not UTF-8; \303\251 is the same letter in UTF-8).
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("exitCode");
    // The shell makes the byte because a QString argument cannot carry it: QProcess would encode
    // the text and pass on valid UTF-8. The last row is the counterpart, with the same letter in
    // UTF-8, and has to succeed.
    QTest::newRow("--hosts-file, not UTF-8")
        << u"--hosts-file \"$(printf '%s/h\\351' \"$H\")\" --data-dir \"$H/data\" show"_qs << 2;
    QTest::newRow("--hosts-file=, not UTF-8")
        << u"--hosts-file=\"$(printf '%s/h\\351' \"$H\")\" --data-dir \"$H/data\" show"_qs << 2;
    QTest::newRow("--data-dir, not UTF-8")
        << u"--hosts-file \"$H/hosts\" --data-dir \"$(printf '%s/d\\351' \"$H\")\" save"_qs << 2;
    QTest::newRow("an import's FILE, not UTF-8")
        << u"--hosts-file \"$H/hosts\" --data-dir \"$H/data\" append \"$(printf '%s/l\\351' "
           "\"$H\")\""_qs
        << 2;
    QTest::newRow("--hosts-file, UTF-8")
        << u"--hosts-file \"$(printf '%s/h\\303\\251' \"$H\")\" --data-dir \"$H/data\" show"_qs
        << 0;
}

// Bytes that are not UTF-8 turn into U+FFFD when Qt decodes them, and that character is EF BF BD
// in UTF-8. Using such a path anyway would create a file or directory with those bytes in its
// name, which the loop at the end looks for.
void TestCli::pathsAreTheBytesGiven()
{
    QFETCH(QString, arguments);
    QFETCH(int, exitCode);
    writeBytes(hosts(), "127.0.0.1 localhost\n");
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"H"_qs, m_dir->path());
    cli.setProcessEnvironment(env);
    // The argument after the script becomes $0, so the program's path needs no quoting inside the
    // script. With exec the program takes the place of the shell, and the exit code read below is
    // its own.
    cli.start(u"sh"_qs,
              {u"-c"_qs, u"exec \"$0\" "_qs + arguments, QStringLiteral(TRELLOWIND_CLI_PATH)});
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitCode, err.constData());
    if (exitCode == 2)
        QVERIFY2(err.contains("is not valid UTF-8"), err.constData());
    // Nothing was made under a name the person did not give.
    for (const QString& name : QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden))
        QVERIFY2(!QFile::encodeName(name).contains("\xef\xbf\xbd"), qPrintable(name));
}

// Goes through the program's real entry point and real standard output, which the calls to
// runCli() leave out.
void TestCli::runsAsAProgram()
{
    writeBytes(hosts(), "a 1\n");
    QProcess cli;
    cli.start(QStringLiteral(TRELLOWIND_CLI_PATH),
              {u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data(), u"show"_qs});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("a\t1\n"));

    cli.start(QStringLiteral(TRELLOWIND_CLI_PATH), {u"--version"_qs});
    QVERIFY(cli.waitForFinished(30000));
    // The version is written out here and not taken from the macro, so this line has to be changed
    // together with the version.
    QCOMPARE(cli.readAllStandardOutput(), QByteArray("trellowind-cli 4.3\n"));
}

void TestCli::failedOutputIsAnError()
{
    writeBytes(hosts(), "a 1\n");
    // A stream without a buffer is in the failed state from the start and drops each write.
    // runCli() is called directly, since run() always supplies streams that work.
    std::ostream broken(nullptr); // as a full disk or a closed pipe behind standard output
    std::ostringstream err;
    const int code =
        runCli({u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data(), u"show"_qs}, broken, err);
    QCOMPARE(code, 1);
    QCOMPARE(QByteArray::fromStdString(err.str()), QByteArray("ERROR: Cannot write the output\n"));
}

// Saves a large file, kills the program at random moments and accepts only two results: the
// complete old content or the complete new one.
void TestCli::killedSaveLeavesOldOrNewFile()
{
    // About 9.8 MB, so that a save takes long enough for a kill to land in the middle. The three
    // blanks in each line become one tab, which makes the saved file differ from this one.
    QByteArray old;
    for (int i = 0; i < 300000; ++i)
        old += "0.0.0.0   host" + QByteArray::number(i) + ".example.com\n";
    // A save that runs to its end on a copy gives the bytes of the new file to compare with.
    const QString copy = m_dir->filePath(u"copy"_qs);
    writeBytes(copy, old);
    QProcess cli;
    cli.start(QStringLiteral(TRELLOWIND_CLI_PATH),
              {u"--hosts-file"_qs, copy, u"--data-dir"_qs, data(), u"save"_qs});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray saved = readBytes(copy);
    // If both were equal, the comparison in the loop could not tell a finished save from one that
    // never happened.
    QVERIFY(saved != old);

    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        // Each round starts from the old content again, because the save of the round before may
        // have been completed.
        writeBytes(hosts(), old);
        cli.start(QStringLiteral(TRELLOWIND_CLI_PATH),
                  {u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data(), u"save"_qs});
        QVERIFY(cli.waitForStarted());
        // Waits from 5 to 399 ms, as the upper bound is excluded. A save that ends sooner is fine:
        // the kill then has no effect and the file must be the new one.
        QTest::qWait(int(rng->bounded(5, 400)));
        cli.kill();
        // The file may be read only after the process has ended; until then it could still change
        // between the kill and the read.
        cli.waitForFinished();
        const QByteArray now = readBytes(hosts());
        QVERIFY2(
            now == old || now == saved,
            qPrintable(u"round %1: hosts file is %2 bytes, neither old nor new"_qs.arg(round).arg(
                now.size())));
    }
    // The next save clears what killed writers left behind.
    QCOMPARE(run({u"save"_qs}).code, 0);
    // Lists hidden files too, so a temporary file left beside the hosts file would appear here.
    // The data directory does not, since only files are listed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"copy"_qs, u"hosts"_qs}));
}

namespace {

// The system as it is, except that another program rewrites the hosts file right after the
// CLI has read it (the CLI trims its memory after every load).
class ChangingPlatform : public LinuxPlatform
{
public:
    using LinuxPlatform::LinuxPlatform;
    void trimMemory() override
    {
        // The exchange empties the field as it is read, so the file is rewritten once for each
        // value assigned, however often the memory is trimmed.
        if (!changed.isEmpty())
            writeBytes(target, std::exchange(changed, {}));
    }
    // Must be set before the run; the class does not take it from the paths given to the
    // constructor.
    QString target;
    // The content to write on the next call. Empty means that no change is waiting, so a change to
    // an empty file cannot be played with this class.
    QByteArray changed;
};

} // namespace

void TestCli::outsideChangeIsNotOverwritten_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("refused") << false;
    QTest::newRow("--overwrite") << true;
}

void TestCli::outsideChangeIsNotOverwritten()
{
    QFETCH(bool, overwrite);
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 a.example\n");
    ChangingPlatform platform(hosts(), data());
    platform.target = hosts();
    // The new line goes in the middle on purpose. Row 2 is a.example in the table that was read
    // but vpn.internal in the file now on disk, so the command's row number no longer means the
    // same line.
    platform.changed = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n0.0.0.0 a.example\n";
    QStringList args{u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data()};
    if (overwrite)
        args << u"--overwrite"_qs;
    args << u"delete-line"_qs << u"2"_qs;
    std::ostringstream out;
    std::ostringstream err;
    // Passes its own platform object in place of the one runCli() uses by default, which is why
    // run() cannot be used here.
    const int code = runCli(args, out, err, &platform);
    if (overwrite) {
        QCOMPARE(code, 0);
        // The table read before their change, minus line 2: their line is gone.
        QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1\tlocalhost\n"));
        return;
    }
    QCOMPARE(code, 1);
    QCOMPARE(QByteArray::fromStdString(err.str()),
             QByteArray("ERROR: The hosts file was changed by another program since it was read; "
                        "nothing was written. Run the command again, or add --overwrite to write "
                        "over that change.\n"));
    // The other program's bytes must be there unchanged, blanks included. Writing the table, even
    // with the right rows, would have left tabs.
    QCOMPARE(readBytes(hosts()),
             QByteArray("127.0.0.1 localhost\n10.8.0.1 vpn.internal\n0.0.0.0 a.example\n"));
}

// Remove All Blocking Entries reads the file as it is on disk: a change another program made
// after the load is in what it works on, so nothing is refused and the change stays. The entry
// read at the load is on 127.0.0.1, the blocking address the command removes.
void TestCli::removeBlockingKeepsAnOutsideChange()
{
    writeBytes(hosts(), "127.0.0.1 localhost\n127.0.0.1 a.example\n");
    ChangingPlatform platform(hosts(), data());
    platform.target = hosts();
    // On disk b.example has taken the place of a.example. Working from the loaded table would lose
    // vpn.internal; working from the file removes b.example and keeps it, with its blank.
    platform.changed = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n127.0.0.1 b.example\n";
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        runCli({u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data(), u"remove-blocking"_qs}, out,
               err, &platform);
    QCOMPARE(QByteArray::fromStdString(err.str()), QByteArray());
    QCOMPARE(code, 0);
    QCOMPARE(QByteArray::fromStdString(out.str()), QByteArray("Your changes have been made\n"));
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n10.8.0.1 vpn.internal\n"));

    // The entries of the file as it is on disk decide the address, not those of the load.
    writeBytes(hosts(), "127.0.0.1 localhost\n0.0.0.0 a.example\n");
    platform.changed = "127.0.0.1 localhost\n127.0.0.1 b.example\n10.8.0.1 vpn.internal\n";
    // A string stream keeps what was written to it, so the second run gets a new one; the old one
    // would hold the message twice.
    std::ostringstream again;
    QCOMPARE(runCli({u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data(), u"remove-blocking"_qs},
                    again, err, &platform),
             0);
    QCOMPARE(QByteArray::fromStdString(again.str()), QByteArray("Your changes have been made\n"));
    QCOMPARE(readBytes(hosts()), QByteArray("127.0.0.1 localhost\n10.8.0.1 vpn.internal\n"));
}

void TestCli::losingTextNeedsAllowLoss_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("written"); // with --allow-loss
    // The part before the NUL byte as the table writes it. The expected results are built from
    // these two rows alone, so text from behind the NUL would make each of them fail.
    const QByteArray table = "127.0.0.1\tlocalhost\n0.0.0.0\ta.example\n";
    QTest::newRow("save") << QStringList{u"save"_qs} << table;
    QTest::newRow("add-line") << QStringList{u"add-line"_qs, u"0.0.0.0 c.example"_qs}
                              << table + "0.0.0.0\tc.example\n";
    QTest::newRow("toggle-comment") << QStringList{u"toggle-comment"_qs, u"2"_qs}
                                    << QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\ta.example\n");
    QTest::newRow("delete-line") << QStringList{u"delete-line"_qs, u"2"_qs}
                                 << QByteArray("127.0.0.1\tlocalhost\n");
    QTest::newRow("sort") << QStringList{u"sort"_qs}
                          << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\ta.example\n");
}

void TestCli::losingTextNeedsAllowLoss()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, written);
    // A blocklist of 5 MB behind a NUL byte: the table holds only what comes before it.
    QByteArray tail;
    // Each name contains the length reached so far, which makes every line different. The loop
    // ends with the first line that brings the size to 5242880 bytes or more.
    while (tail.size() < (5 << 20))
        tail += "0.0.0.0 tracker-" + QByteArray::number(tail.size()) + ".example\n";
    const QByteArray file = "127.0.0.1 localhost\n0.0.0.0 a.example\n" + QByteArray(1, '\0') + tail;
    writeBytes(hosts(), file);

    const Run refused = run(command);
    QCOMPARE(refused.code, 1);
    // One is added because the count begins with the NUL byte itself and not with the text after
    // it.
    QCOMPARE(refused.err, "ERROR: The table does not hold all of " + hosts().toUtf8() +
                              ":\n- line 3 holds a NUL byte; the " +
                              QByteArray::number(tail.size() + 1) +
                              " bytes from it to the end of the file are not in the table\n"
                              "Nothing was written. Add --allow-loss to write the table without "
                              "that text.\n");
    // The refusal must leave the whole file in place, which is also what the second run needs as
    // its input.
    QCOMPARE(readBytes(hosts()), file);

    const Run allowed = run(QStringList{u"--allow-loss"_qs} + command);
    QCOMPARE(allowed.err, QByteArray());
    QCOMPARE(allowed.code, 0);
    QCOMPARE(readBytes(hosts()), written);
    QVERIFY(run({u"--help"_qs}).out.contains("  --allow-loss "));
}

// Creates a core application without a display, which is enough for the processes and sockets used
// here. The include after it brings in the code that Qt's meta-object tool generates for the
// class, needed because the class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
