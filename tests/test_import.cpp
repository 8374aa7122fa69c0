/*
 * Drives the session's file commands that sort, replace, append to and merge into a hosts file,
 * and compares the resulting bytes exactly. A fixture starts a session on given file contents, and
 * the dialogs and answers a command will meet are lined up on its shell before the command runs.
 * Afterwards the test checks the returned status, the file, often the captions, and that the
 * expected dialogs were shown. Cancelling counts as success that changes nothing, while an
 * unreadable chosen file is an error.
 */
#include "session/EditorSession.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The questions the commands ask, word for word with their odd grammar and CR LF breaks. A change
// of wording in the program has to be made here too.
const QString kSort = u"Press OK make changes to your Hosts file.\r\n"
                      "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kMerge = u"Press OK make changes to your Hosts file.\r\n"
                       "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;
const QString kReplace = u"Press OK to Replace Your Hosts File."_qs;
const QString kAppend = u"Press OK make changes to Append file to your Hosts file."_qs;

struct Fixture : SessionFixture
{
    using SessionFixture::SessionFixture;
    // Writes the file that the open dialog will return. The name is fixed, so a second call in one
    // test replaces the first file.
    QString chosen(const QByteArray& bytes)
    {
        const QString path = dir.filePath(u"chosen.txt"_qs);
        writeBytes(path, bytes);
        return path;
    }
};

// Makes count entries numbered upwards from the first argument, with CR LF ends. Neighbouring
// ranges join without a gap: numbered(0, 10) followed by numbered(10, 3) equals numbered(0, 13).
QByteArray numbered(int from, int count)
{
    QByteArray text;
    for (int i = from; i < from + count; ++i)
        text += "0.0.0.0 h" + QByteArray::number(i) + ".example\r\n";
    return text;
}

} // namespace

// Tests build their own Fixture, once per data row, so no hosts file or dialog list carries over
// from one run to the next.
class TestImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortFile();
    void sortCancelledWritesNothing();
    void commentedLocalhostLineKeepsEntries_data();
    void commentedLocalhostLineKeepsEntries();
    void replace_data();
    void replace();
    void append_data();
    void append();
    void merge_data();
    void merge();
    void fileMergeRewritesAddressesOnly_data();
    void fileMergeRewritesAddressesOnly();
    void cancelledDialogDoesNothing_data();
    void cancelledDialogDoesNothing();
    void unreadableChosenFile_data();
    void unreadableChosenFile();
    void dialogOffersTheLastFile();
};

void TestImport::sortFile()
{
    Fixture f("# top\n127.0.0.1 localhost\n0.0.0.0 b.example\n127.0.0.1 A.example\n");
    f.shell.expectAsk(kSort, true);
    QVERIFY(f.session.files().sortFileCommand().ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\tA.example\n"
                                  "127.0.0.1\tb.example\n"));
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(4));
    // The cleared table showed its 40 rows before the reload counted the new ones.
    QVERIFY(f.shell.captions.contains(u"Sorting - Please Wait"_qs));
    QVERIFY(f.shell.captions.contains(u"40 Lines - Idle"_qs));
    QCOMPARE(f.shell.caption(), u"4 Lines - Idle"_qs);
    QVERIFY(!f.shell.busy);
    QVERIFY(f.shell.allShown());
}

void TestImport::commentedLocalhostLineKeepsEntries_data()
{
    QTest::addColumn<QByteArray>("localhostLine");
    QTest::newRow("# localhost") << QByteArray("# localhost");
    QTest::newRow("#127.0.0.1 localhost") << QByteArray("#127.0.0.1 localhost");
}

void TestImport::commentedLocalhostLineKeepsEntries()
{
    // The localhost row's address is a comment: written in front of every entry it would
    // comment the whole blocklist out, and the next sort would drop it.
    QFETCH(QByteArray, localhostLine);
    Fixture f(localhostLine + "\n0.0.0.0 b.example\n127.0.0.1 a.example\n");
    const QByteArray sorted = "127.0.0.1\tlocalhost\n\n127.0.0.1\ta.example\n"
                              "127.0.0.1\tb.example\n";
    f.shell.expectAsk(kSort, true);
    QVERIFY(f.session.files().sortFileCommand().ok());
    QCOMPARE(f.file(), sorted);
    // Sorting the sorted file again must give the same bytes.
    f.shell.expectAsk(kSort, true);
    QVERIFY(f.session.files().sortFileCommand().ok());
    QCOMPARE(f.file(), sorted);
    QVERIFY(f.shell.allShown());
}

void TestImport::sortCancelledWritesNothing()
{
    Fixture f("0.0.0.0 b\n0.0.0.0 a\n");
    f.shell.expectAsk(kSort, false);
    // Answering no is not an error: the status is ok and the lines stay in their old order.
    QVERIFY(f.session.files().sortFileCommand().ok());
    QCOMPARE(f.file(), QByteArray("0.0.0.0 b\n0.0.0.0 a\n"));
    QVERIFY(f.shell.allShown());
}

void TestImport::replace_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("hosts");
    // The chosen text has no final line break; the result gets one.
    QTest::newRow("OK") << QByteArray("1.2.3.4 a\n5.6.7.8 b") << true
                        << QByteArray("1.2.3.4 a\n5.6.7.8 b\n") << QByteArray("x y\n");
    // The chosen file's lines take the hosts file's line ends.
    QTest::newRow("into a CR LF file")
        << QByteArray("1.2.3.4 a\n5.6.7.8 b\n") << true << QByteArray("1.2.3.4 a\r\n5.6.7.8 b\r\n")
        << QByteArray("x y\r\n");
    // The ok column is the answer to the question. On Cancel the expected result is the old hosts
    // file.
    QTest::newRow("Cancel") << QByteArray("1.2.3.4 a\n") << false << QByteArray("x y\n")
                            << QByteArray("x y\n");
    QTest::newRow("empty chosen file")
        << QByteArray() << true << QByteArray() << QByteArray("x y\n");
    // A CR on its own counts as a line break, so this gives two lines and not one.
    QTest::newRow("lone CRs") << QByteArray("a\rb\r") << true << QByteArray("a\nb\n")
                              << QByteArray("x y\n");
}

// The caption count comes from the line breaks in the expected result, with a floor of 1: two
// lines give "2 Lines - Idle", and an empty file still shows "1 Lines - Idle".
void TestImport::replace()
{
    QFETCH(QByteArray, chosen);
    QFETCH(bool, ok);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, hosts);
    Fixture f(hosts);
    // The dialog and the question come up while the command runs, so both have to be lined up
    // before the call, file first.
    f.shell.expectOpenFile(f.chosen(chosen));
    f.shell.expectAsk(kReplace, ok);
    QVERIFY(f.session.files().replaceHostsFileCommand().ok());
    QCOMPARE(f.file(), result);
    // Reloaded either way.
    QCOMPARE(f.shell.caption(),
             QString::number(std::max(1, int(result.count('\n')) + (ok ? 0 : 1) * 0)) +
                 u" Lines - Idle"_qs);
    QVERIFY(f.shell.allShown());
}

void TestImport::append_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("three to ten") << numbered(0, 10) << numbered(10, 3) << numbered(0, 13);
    // Without a break put in between, the two entries would run together into one line.
    QTest::newRow("hosts without final break") << QByteArray("1.1.1.1 a") << QByteArray("2.2.2.2 b")
                                               << QByteArray("1.1.1.1 a\n2.2.2.2 b\n");
    QTest::newRow("chosen without final break")
        << QByteArray("1.1.1.1 a\n") << QByteArray("2.2.2.2 b\n3.3.3.3 c")
        << QByteArray("1.1.1.1 a\n2.2.2.2 b\n3.3.3.3 c\n");
    // The appended lines take the CR LF of the hosts file, not the LF of the chosen one.
    QTest::newRow("CR LF file") << QByteArray("1.1.1.1 a\r\n") << QByteArray("2.2.2.2 b\n3.3.3.3 c")
                                << QByteArray("1.1.1.1 a\r\n2.2.2.2 b\r\n3.3.3.3 c\r\n");
    QTest::newRow("empty chosen file")
        << QByteArray("1.1.1.1 a\n") << QByteArray() << QByteArray("1.1.1.1 a\n");
}

void TestImport::append()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, result);
    Fixture f(hosts);
    f.shell.expectOpenFile(f.chosen(chosen));
    f.shell.expectAsk(kAppend, true);
    QVERIFY(f.session.files().appendHostsFileCommand().ok());
    QCOMPARE(f.file(), result);
    // A final line break does not open another row, so the number of breaks equals the number of
    // rows; an empty table would still have one.
    QCOMPARE(f.session.document().table().rowCount(),
             std::size_t(std::max<qsizetype>(1, result.count('\n'))));
    QVERIFY(f.shell.allShown());
}

// The merge command adds the chosen lines and then sorts, so the results start with the localhost
// row and a blank line, and comments and duplicates are gone.
void TestImport::merge_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("chosen"); // "<self>": the hosts file itself
    QTest::addColumn<QByteArray>("result");
    const QByteArray top = "127.0.0.1\tlocalhost\n\n";
    QTest::newRow("other address re-addressed and sorted")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 z.example\n")
        << QByteArray("0.0.0.0 ads.example\n")
        << top + "127.0.0.1\tads.example\n127.0.0.1\tz.example\n";
    // Names compare without regard to case, so A.example and a.example end up as one entry.
    QTest::newRow("existing entries kept once")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 a.example\n")
        << QByteArray("0.0.0.0 A.example\n127.0.0.1 a.example") << top + "127.0.0.1\ta.example\n";
    // Reading the hosts file as its own source doubles its entries, and the duplicates have to
    // fall away again. Its last line has no break, so one is needed before the second copy starts.
    QTest::newRow("the hosts file itself")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 b\n0.0.0.0 a") << QByteArray("<self>")
        << top + "0.0.0.0\ta\n0.0.0.0\tb\n";
    QTest::newRow("empty chosen file still sorts")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 b\n# c\n") << QByteArray()
        << top + "0.0.0.0\tb\n";
    QTest::newRow("hosts without final break")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 b") << QByteArray("0.0.0.0 a")
        << top + "0.0.0.0\ta\n0.0.0.0\tb\n";
    // ::1 is no blocking address: without a localhost row on one, entries get 127.0.0.1.
    QTest::newRow("localhost ::1 leaves addresses to the normaliser")
        << QByteArray("::1 localhost\n") << QByteArray("0.0.0.0 a\n127.0.0.1 b\n")
        << top + "127.0.0.1\ta\n127.0.0.1\tb\n";
    QTest::newRow("IPv6 localhost rows after the blocking one")
        << QByteArray("0.0.0.0 localhost\n::1 localhost\nfe80::1%lo0 localhost\n")
        << QByteArray("127.0.0.1 a\n0.0.0.0 b\n")
        << QByteArray("0.0.0.0\tlocalhost\n\n0.0.0.0\ta\n0.0.0.0\tb\n"
                      "fe80::1%lo0 localhost\n");
    QTest::newRow("only whole addresses re-addressed")
        << QByteArray("0.0.0.0 localhost\n127.0.0.10 dev.local\n")
        << QByteArray("127.0.0.1 ads.example\n10.0.0.0 net.example\n127.0.0.1 0.0.0.0.nip.io\n")
        << QByteArray("0.0.0.0\tlocalhost\n\n0.0.0.0\t0.0.0.0.nip.io\n"
                      "0.0.0.0\tads.example\n10.0.0.0 net.example\n"
                      "127.0.0.10 dev.local\n");
}

void TestImport::merge()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, result);
    Fixture f(hosts);
    // The marker stands for a path that exists only once the fixture has been made.
    f.shell.expectOpenFile(chosen == "<self>" ? f.platform.hostsFile() : f.chosen(chosen));
    f.shell.expectAsk(kMerge, true);
    QVERIFY(f.session.files().mergeHostsFileCommand().ok());
    QCOMPARE(f.file(), result);
    QVERIFY(f.shell.captions.contains(u"Please - wait"_qs));
    QVERIFY(f.shell.allShown());
}

// fileMerge() is the step without dialogs or sorting: old lines stay in place, chosen lines go to
// the end, and an address changes only when it is the other blocking address than the one
// localhost has.
void TestImport::fileMergeRewritesAddressesOnly_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("result");
    const QByteArray lh = "127.0.0.1 localhost\r\n";
    QTest::newRow("spacing and comments kept, address field replaced")
        << lh << QByteArray("0.0.0.0   ads.example  # was 0.0.0.0\n\t 0.0.0.0\tb#c\n")
        << lh + "127.0.0.1   ads.example  # was 0.0.0.0\r\n\t 127.0.0.1\tb#c\r\n";
    // Only an address field that is exactly the other blocking address changes.
    QTest::newRow("longer addresses, hosts and comments that hold an address stay")
        << lh
        << QByteArray("10.0.0.0 net.example\n192.168.1.5 0.0.0.0.nip.io\n#0.0.0.0 x\n"
                      "0.0.0.0x y\n")
        << lh + "10.0.0.0 net.example\r\n192.168.1.5 0.0.0.0.nip.io\r\n#0.0.0.0 x\r\n"
                "0.0.0.0x y\r\n";
    QTest::newRow("localhost 0.0.0.0 leaves 127.0.0.10")
        << QByteArray("0.0.0.0 localhost\n") << QByteArray("127.0.0.10 dev.local\n")
        << QByteArray("0.0.0.0 localhost\n127.0.0.10 dev.local\n");
    // A file without a line break ends its lines with LF.
    QTest::newRow("old last line without a break ends before the new lines")
        << QByteArray("127.0.0.1 localhost") << QByteArray("0.0.0.0 a")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 a\n");
    // The file is cut at the 0x1A byte and the new line follows what was before it. The space
    // after the escape matters: a hex digit there would be read as part of the escape.
    QTest::newRow("end-of-file mark cut") << lh + "\x1a junk" << QByteArray("x\n") << lh + "x\r\n";
    // The first line break tells the file's line ends; lone CRs and LFs after it take them.
    QTest::newRow("lone CR and LF become CR LF")
        << lh + "b\rc\n"
        << QByteArray("d\re") << lh + "b\r\nc\r\nd\r\ne\r\n";
    // The first break is LF, so the later CR LF and lone CR become LF in old and chosen lines
    // alike, and the last line gets a break.
    QTest::newRow("lone CR and CR LF become LF")
        << QByteArray("127.0.0.1 localhost\nb\r\nc\r") << QByteArray("d\r\ne\rf")
        << QByteArray("127.0.0.1 localhost\nb\nc\nd\ne\nf\n");
    // The NUL is added as a one-byte array because a string literal would be taken to end at it.
    // The chosen line is missing from the result too, since it would stand behind the NUL.
    QTest::newRow("nothing after a NUL is read back")
        << lh + "kept\n" + QByteArray(1, '\0') + "gone\n"
        << QByteArray("new\n") << lh + "kept\r\n";
    QTest::newRow("localhost 0.0.0.0 turns 127.0.0.1 lines")
        << QByteArray("0.0.0.0 localhost\n") << QByteArray("127.0.0.1 t\n")
        << QByteArray("0.0.0.0 localhost\n0.0.0.0 t\n");
}

void TestImport::fileMergeRewritesAddressesOnly()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, result);
    Fixture f(hosts);
    // Set directly, since no dialog runs here to supply the path.
    f.session.files().setOpenFileName(f.chosen(chosen));
    QVERIFY(f.session.files().fileMerge().ok());
    QCOMPARE(f.file(), result);
}

// The number selects the command in the test below; 2 is reached there as the remaining case, so a
// new command needs its own branch.
void TestImport::cancelledDialogDoesNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("replace") << 0;
    QTest::newRow("merge") << 1;
    QTest::newRow("append") << 2;
}

void TestImport::cancelledDialogDoesNothing()
{
    QFETCH(int, command);
    Fixture f("0.0.0.0 b\n");
    // Counted after the fixture has loaded the file, so captions from that load do not disturb the
    // comparison.
    const int captions = int(f.shell.captions.size());
    // No value stands for a cancelled dialog. No question is lined up, because the command has to
    // stop before asking one.
    f.shell.expectOpenFile(std::nullopt);
    const Status done = command == 0   ? f.session.files().replaceHostsFileCommand()
                        : command == 1 ? f.session.files().mergeHostsFileCommand()
                                       : f.session.files().appendHostsFileCommand();
    QVERIFY(done.ok());
    QCOMPARE(f.file(), QByteArray("0.0.0.0 b\n"));
    QCOMPARE(int(f.shell.captions.size()), captions); // no reload, no status
    QVERIFY(f.shell.allShown());
}

void TestImport::unreadableChosenFile_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("replace") << 0;
    QTest::newRow("merge") << 1;
    QTest::newRow("append") << 2;
}

void TestImport::unreadableChosenFile()
{
    QFETCH(int, command);
    Fixture f("0.0.0.0 b\n");
    // The file is never created, so opening it fails. The question still comes first and is
    // answered with yes, which means the error shows up only after the user has agreed.
    const QString gone = f.dir.filePath(u"gone.txt"_qs);
    f.shell.expectOpenFile(gone);
    f.shell.expectAsk(command == 0 ? kReplace : command == 1 ? kMerge : kAppend, true);
    const Status done = command == 0   ? f.session.files().replaceHostsFileCommand()
                        : command == 1 ? f.session.files().mergeHostsFileCommand()
                                       : f.session.files().appendHostsFileCommand();
    QVERIFY(!done.ok());
    QCOMPARE(done.error().message, u"Cannot open file "_qs + gone);
    // Matters most for replace: the old contents must survive when the new ones cannot be read.
    QCOMPARE(f.file(), QByteArray("0.0.0.0 b\n"));
    QVERIFY(f.shell.allShown());
}

// The chosen path is remembered as soon as the dialog returns it, even though the append is then
// declined, and cancelling the next dialog does not clear it.
void TestImport::dialogOffersTheLastFile()
{
    Fixture f("0.0.0.0 b\n");
    const QString chosen = f.chosen("1.1.1.1 a\n");
    f.shell.expectOpenFile(chosen);
    f.shell.expectAsk(kAppend, false);
    QVERIFY(f.session.files().appendHostsFileCommand().ok());
    f.shell.expectOpenFile(std::nullopt);
    QVERIFY(f.session.files().replaceHostsFileCommand().ok());
    // The first dialog starts in the app directory and the second at the file chosen before. The
    // extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(f.shell.lastFileDialogDirs, (QStringList{f.dir.filePath(u"app/"_qs), chosen}));
    QCOMPARE(f.session.files().openFileName(), chosen);
    QVERIFY(f.shell.allShown());
}

QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
