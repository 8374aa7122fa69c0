// What the table writes: no cell holds a line break, and text the table could not take in is
// never dropped without the person's say.
#include "session/EditorSession.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <functional>
#include <QFile>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Questions and messages word for word, as the tests announce them to the fake shell; a change of
// wording in the program has to be repeated here.
const QString kDelete = u"Press OK to Delete selected line."_qs;
const QString kDeleteAdd = u"Press OK to Delete line and Add to Whitelist"_qs;
const QString kSort = u"Press OK make changes to your Hosts file.\r\n"
                      "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kRestore = u"Press OK to restore Backup Hosts File."_qs;
const QString kBackupMade = u"Backup Successfully Created"_qs;
// Follows the loss report in the question. It is kept apart from the report because the error
// after a Cancel repeats the report with a different ending.
const QString kAskTail = u"\n\nWriting the table leaves this text out for good. Press OK to "
                         "write it anyway, Cancel to write nothing."_qs;

// Three rows, then a NUL on line 4 and 6 more bytes the table never shows.
const QByteArray kNulFile = QByteArray("127.0.0.1 localhost\r\n0.0.0.0 ads.example\r\n"
                                       "0.0.0.0 b.example\r\n") +
                            QByteArray("\0tail\r\n", 7);
// The first two rows of the file above, with nothing to lose. In both files a blank parts address
// from host while the table writes a tab, so a write always shows in the bytes.
const QByteArray kPlainFile = "127.0.0.1 localhost\r\n0.0.0.0 ads.example\r\n";

QString nulReport(const QString& path)
{
    return u"The table does not hold all of "_qs + path +
           u":\n- line 4 holds a NUL byte; the 7 bytes from it to the end of the file are not "
           "in the table"_qs;
}

// Flattens a table to one comparable value, "address|host;" for each row, so a single comparison
// covers the row count, the order and the cells.
QByteArray cells(const HostTable& table)
{
    QByteArray out;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        const auto a = table.address(r);
        const auto h = table.host(r);
        out += QByteArray(a.data(), qsizetype(a.size())) + '|' +
               QByteArray(h.data(), qsizetype(h.size())) + ';';
    }
    return out;
}

// Every command that writes the table, with what it asks before the loss is asked about and
// what it shows after a write.
struct TableWriter
{
    const char* name;
    std::function<Status(EditorSession&)> run;
    // These are answered with OK, so that the command gets as far as the loss question.
    QStringList asksFirst = {};
    // Expected only when the person agrees to the loss.
    QStringList messagesAfter = {};
    bool backupHoldsTheNul = false; // Restore Backup: the loss is in the backup
    // Tells the test to look for the result in the backup file, not in the hosts file.
    bool writesTheBackup = false;
};

// The index is not checked and has to lie between 0 and kWriters - 1. The table is built on the
// first call and lives to the end of the program, so the reference stays valid.
const TableWriter& writer(int index)
{
    // Entries follow the order of the fields in TableWriter and leave off trailing ones that keep
    // their defaults; a {} holds the place of an empty list before a later field. Commands that
    // take a row get row 1, the ads.example line that the test also puts in the whitelist.
    static const TableWriter writers[] = {
        {"save", [](EditorSession& s) { return s.document().saveTable(s.document().hostsPath()); }},
        {"delete line", [](EditorSession& s) { return s.lines().deleteLineCommand(1); }, {kDelete}},
        {"toggle comment", [](EditorSession& s) { return s.lines().toggleComment(1); }},
        {"add line", [](EditorSession& s) { return s.lines().addLine(u"0.0.0.0 new.example"_qs); }},
        {"swap localhost", [](EditorSession& s) { return s.lines().swapLocalhost(); }},
        {"sort file", [](EditorSession& s) { return s.files().sortFileCommand(); }, {kSort}},
        {"whitelist delete",
         [](EditorSession& s) { return s.whitelist().deleteAddToWhitelist(1); },
         {kDeleteAdd}},
        {"whitelist remove", [](EditorSession& s) { return s.whitelist().removeWhitelistItems(); }},
        {"whitelist add", [](EditorSession& s) { return s.whitelist().addInWhitelistItems(); }},
        {"backup",
         [](EditorSession& s) { return s.files().createBackup(); },
         {},
         {kBackupMade},
         false,
         true},
        {"restore backup",
         [](EditorSession& s) { return s.files().restoreBackupCommand(); },
         {kRestore},
         {},
         true},
    };
    return writers[index];
}
// Has to equal the number of entries in writers: a smaller value leaves the last commands untested
// without notice, a larger one reads past the array.
constexpr int kWriters = 11;

} // namespace

// Each test builds a session over given hosts file bytes, announces the questions it expects with
// their answers, runs a command and compares the bytes on disk. Questions have to be announced
// before the command that asks them; allShown then confirms that they came up.
class TestTableWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineBreaksInACellBecomeBlanks_data();
    void lineBreaksInACellBecomeBlanks();
    void lineBreaksInAddLineBecomeBlanks_data();
    void lineBreaksInAddLineBecomeBlanks();

    void everyTableWriteAsksBeforeLosingText_data();
    void everyTableWriteAsksBeforeLosingText();
    void reportSaysWhatIsLost_data();
    void reportSaysWhatIsLost();
    void askedOncePerLoad();
    void cellEditAsksBeforeTyping();

    void cellBeginningWithABlankIsWrittenUnchanged();
};

void TestTableWrites::lineBreaksInACellBecomeBlanks_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("LF") << QByteArray("a.example\nb.example") << QByteArray("a.example b.example");
    // A CR directly followed by LF is one break and gives one blank. In the opposite order, two
    // rows down, they are two breaks and give two.
    QTest::newRow("CR LF is one break")
        << QByteArray("a.example\r\nb.example") << QByteArray("a.example b.example");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a b");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a  b");
    // The length is given because the literal would otherwise end at the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a b");
    // The blank made from the final break stays in the cell, whereas Add Line drops it.
    QTest::newRow("trailing break of a copied line")
        << QByteArray("a.example\r\n") << QByteArray("a.example ");
    // The tab makes the writer quote the cell, hence the outer blanks and the doubled inner one.
    // The control byte and the high byte are left as they are.
    QTest::newRow("other bytes kept")
        << QByteArray("a\tb \x01\xff") << QByteArray(" a\tb  \x01\xff ");
}

void TestTableWrites::lineBreaksInACellBecomeBlanks()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, saved);
    SessionFixture f(kPlainFile);
    // Has to come before setCell, since this is the step that may refuse the edit. The plain file
    // loses nothing, so no question is announced.
    QVERIFY(f.session.document().beginCellEdit());
    // Rows count from 0, so this is the ads.example line. The length goes along because the typed
    // text may hold a NUL.
    f.session.document().setCell(1, Column::Host,
                                 std::string_view(typed.constData(), std::size_t(typed.size())));
    QVERIFY(f.session.document().endCellEdit().ok());
    // The write covers the whole table, so the untouched first row also changes from a blank to a
    // tab.
    QCOMPARE(f.file(), "127.0.0.1\tlocalhost\r\n0.0.0.0\t" + saved + "\r\n");
    // The file still holds the table as shown: one row per line.
    QVERIFY(f.session.document().reloadHosts().ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
}

void TestTableWrites::lineBreaksInAddLineBecomeBlanks_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("line");
    // The break does the work of the blank between the two parts: what precedes it becomes the
    // address.
    QTest::newRow("break between address and host")
        << u"0.0.0.0\nads.example"_qs << QByteArray("0.0.0.0\tads.example");
    QTest::newRow("break inside the host")
        << u"0.0.0.0 a.example\r\nb.example"_qs << QByteArray("0.0.0.0\ta.example b.example");
    // A break at the end leaves no trailing blank in the host.
    QTest::newRow("pasted with a final break")
        << u"0.0.0.0 ads.example\r\n"_qs << QByteArray("0.0.0.0\tads.example");
    QTest::newRow("lone CR") << u"0.0.0.0 a\rb"_qs << QByteArray("0.0.0.0\ta b");
}

void TestTableWrites::lineBreaksInAddLineBecomeBlanks()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, line);
    SessionFixture f(kPlainFile);
    QVERIFY(f.session.lines().addLine(entry).ok());
    // The new row goes to the end, after the existing rows in their old order.
    QCOMPARE(f.file(), "127.0.0.1\tlocalhost\r\n0.0.0.0\tads.example\r\n" + line + "\r\n");
}

void TestTableWrites::everyTableWriteAsksBeforeLosingText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("agree");
    for (int i = 0; i < kWriters; ++i) {
        // Both answers for each of the 11 commands make 22 rows, named after the command so that a
        // failure says which one it was.
        QTest::addRow("%s, Cancel", writer(i).name) << i << false;
        QTest::addRow("%s, OK", writer(i).name) << i << true;
    }
}

void TestTableWrites::everyTableWriteAsksBeforeLosingText()
{
    QFETCH(int, index);
    QFETCH(bool, agree);
    const TableWriter& w = writer(index);
    // Exactly one file holds the NUL. For Restore Backup that is the backup, so the hosts file
    // stays plain and the only loss to ask about comes from the backup.
    SessionFixture f(w.backupHoldsTheNul ? kPlainFile : kNulFile);
    const QString whitelist = f.session.appFiles().whitelistPath();
    const QString backup = f.session.appFiles().backupPath();
    writeBytes(whitelist, "ads.example\r\n");
    if (w.backupHoldsTheNul) {
        writeBytes(backup, kNulFile);
        QVERIFY(f.session.document().reloadHosts().ok());
    }
    // Taken before the command runs: a Cancel must leave both the file and the shown rows as they
    // were here.
    const QByteArray before = f.file();
    const QByteArray rowsBefore = cells(f.session.document().table());

    // The command's own question comes first and the loss question second, since declining the
    // command makes the loss irrelevant.
    for (const QString& ask : w.asksFirst)
        f.shell.expectAsk(ask, true);
    f.shell.expectAsk(nulReport(w.backupHoldsTheNul ? backup : f.session.document().hostsPath()) +
                          kAskTail,
                      agree);
    if (agree) {
        for (const QString& message : w.messagesAfter)
            f.shell.expectMessage(message);
    }
    const Status done = w.run(f.session);
    QVERIFY(f.shell.allShown());
    if (!agree) {
        QVERIFY(!done.ok());
        QCOMPARE(done.error().message,
                 nulReport(w.backupHoldsTheNul ? backup : f.session.document().hostsPath()) +
                     u"\nNothing was written."_qs);
        // A Cancel comes back as an error of its own kind with its reason, so a caller can tell it
        // from a failed write.
        QCOMPARE(done.error().kind, ErrorKind::Declined);
        QCOMPARE(done.error().declined, DeclineReason::LosingText);
        QCOMPARE(f.file(), before);
        // The whitelist commands must not have touched their file either: a Cancel stops the whole
        // command, not just the table write.
        QCOMPARE(readBytes(whitelist), QByteArray("ads.example\r\n"));
        // A cancelled Backup leaves no file behind. For Restore Backup the file exists because
        // this test wrote it.
        QCOMPARE(QFile::exists(backup), w.backupHoldsTheNul);
        if (!w.backupHoldsTheNul) // Restore Backup showed the backup; the window reloads
            QCOMPARE(cells(f.session.document().table()), rowsBefore);
        return;
    }
    // error() is read only on failure, because the macro may evaluate its message even when the
    // check passes.
    QVERIFY2(done.ok(), qPrintable(done.ok() ? QString() : done.error().message));
    const QByteArray written = w.writesTheBackup ? readBytes(backup) : f.file();
    // For Backup this compares the new backup with the old hosts file, which differ as well
    // because the backup is written from the table.
    QVERIFY(written != before);
    QVERIFY(!written.contains('\0'));
    QVERIFY(!written.contains("tail"));
}

void TestTableWrites::reportSaysWhatIsLost_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("report"); // empty: nothing is lost, nothing asked
    // 950 characters of host, 50 more than the 900 named in the report.
    const QByteArray longHost = "0.0.0.0 " + QByteArray(950, 'h');
    // The line is "c d", NUL, "e f", CR LF: the count takes in the NUL itself and the line end, 1
    // + 3 + 2 = 6.
    QTest::newRow("NUL inside a line")
        << QByteArray("a b\r\nc d\0e f\r\n", 14)
        << u"\n- line 2 holds a NUL byte; the 6 bytes from it to the end of the file are not "
           "in the table"_qs;
    QTest::newRow("NUL opens the file")
        << QByteArray("\0a b", 4)
        << u"\n- line 1 holds a NUL byte; the 4 bytes from it to the end of the file are not "
           "in the table"_qs;
    QTest::newRow("NUL after a lone CR") << QByteArray("a\r\0b", 4)
                                         << u"\n- line 2 holds a NUL byte; the 2 bytes from it "
                                            "to the end of the file are not in the table"_qs;
    // No text follows the NULs, so nothing is lost and no question comes.
    QTest::newRow("only NUL bytes after the text") << QByteArray("a b\r\n\0\0\0", 8) << QString();
    QTest::newRow("one long line")
        << "a b\n" + longHost + "\n"
        << u"\n- line 2 is longer than a cell holds (900 characters); its end is not in the "
           "table"_qs;
    QTest::newRow("long lines and a NUL")
        << "a b\n" + longHost + "\n" + QByteArray(1000, 'x') + "\n" + longHost + "\nz" +
               QByteArray("\0z", 2)
        << u"\n- line 5 holds a NUL byte; the 2 bytes from it to the end of the file are not "
           "in the table\n- 3 lines are longer than a cell holds (900 characters), the first is "
           "line 2; their ends are not in the table"_qs;
    // What lies past the limit is blanks and one control byte, and neither counts as lost text.
    QTest::newRow("only blanks past the limit")
        << "0.0.0.0 " + QByteArray(899, 'h') + QByteArray(200, ' ') + "\x01\n"
        << QString();
    QTest::newRow("exactly at the limit") << "0.0.0.0 " + QByteArray(899, 'h') << QString();
}

void TestTableWrites::reportSaysWhatIsLost()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, report);
    SessionFixture f(file);
    if (!report.isEmpty()) {
        f.shell.expectAsk(u"The table does not hold all of "_qs + f.session.document().hostsPath() +
                              u":"_qs + report + kAskTail,
                          false);
    }
    // A refused question makes the save fail, so it succeeds exactly when the row expects no
    // report.
    QCOMPARE(f.session.document().saveTable(f.session.document().hostsPath()).ok(),
             report.isEmpty());
    QVERIFY(f.shell.allShown());
    // Checked only after a Cancel: a save that goes through rewrites the file in the table's own
    // form.
    if (!report.isEmpty())
        QCOMPARE(f.file(), file);
}

void TestTableWrites::askedOncePerLoad()
{
    SessionFixture f(kNulFile);
    const QString ask = nulReport(f.session.document().hostsPath()) + kAskTail;
    // A single answer is announced for the three writes below.
    f.shell.expectAsk(ask, true);
    QVERIFY(f.session.lines().toggleComment(1).ok());
    // The second toggle undoes the first, which is why ads.example appears without a comment sign
    // in the file below.
    QVERIFY(f.session.lines().toggleComment(1).ok()); // agreed once: the same load goes on
    QVERIFY(f.session.lines().addLine(u"0.0.0.0 new.example"_qs).ok());
    QVERIFY(f.shell.allShown());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\r\n0.0.0.0\tads.example\r\n"
                                  "0.0.0.0\tb.example\r\n0.0.0.0\tnew.example\r\n"));

    // A new load of a file that again holds such text asks again.
    writeBytes(f.session.document().hostsPath(), kNulFile);
    // The agreement belongs to one load, so reloading drops it even though path and content are
    // the same as before.
    QVERIFY(f.session.document().reloadHosts().ok());
    f.shell.expectAsk(ask, false);
    QVERIFY(!f.session.lines().toggleComment(1).ok());
    QVERIFY(f.shell.allShown());
    // The NUL and the text after it are still on disk.
    QCOMPARE(f.file(), kNulFile);
}

void TestTableWrites::cellEditAsksBeforeTyping()
{
    SessionFixture f(kNulFile);
    const QString ask = nulReport(f.session.document().hostsPath()) + kAskTail;
    f.shell.expectAsk(ask, false);
    // Asking at the start of the edit spares the person from typing text that a later Cancel would
    // throw away.
    QVERIFY(!f.session.document().beginCellEdit());
    QVERIFY(!f.session.controls().cellEditing());
    QCOMPARE(f.file(), kNulFile);

    // The earlier refusal is not remembered: the next attempt asks again.
    f.shell.expectAsk(ask, true);
    QVERIFY(f.session.document().beginCellEdit());
    f.session.document().setCell(1, Column::Host, "mine.example");
    // Writes without another question, since the answer given at the start of the edit covers this
    // load.
    QVERIFY(f.session.document().endCellEdit().ok());
    QVERIFY(f.shell.allShown());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\r\n0.0.0.0\tmine.example\r\n"
                                  "0.0.0.0\tb.example\r\n"));
}

void TestTableWrites::cellBeginningWithABlankIsWrittenUnchanged()
{
    SessionFixture f("127.0.0.1 localhost\r\n# some text\r\n");
    // An Address edited to one blank.
    QVERIFY(f.session.document().beginCellEdit());
    // One blank is not an empty address: an empty one would leave out the tab as well.
    f.session.document().setCell(1, Column::Address, " ");
    QVERIFY(f.session.document().endCellEdit().ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\r\n \tsome text\r\n"));
    f.shell.expectMessage(kBackupMade);
    QVERIFY(f.session.files().createBackup().ok());
    // The backup is written from the same table by the same rules, so it matches the hosts file
    // byte for byte.
    QCOMPARE(readBytes(f.session.appFiles().backupPath()), f.file());

    // Restore Backup reads the backup the way every load reads the hosts file, so it gives
    // the table that reloading the hosts file gives.
    QVERIFY(f.session.document().reloadHosts().ok());
    const QByteArray reloaded = cells(f.session.document().table());
    // Loading skips the blank at the start of the line and splits what follows, so "some" becomes
    // the address and "text" the host; the edited blank does not survive a reload.
    QCOMPARE(reloaded, QByteArray("127.0.0.1|localhost;some|text;"));
    f.shell.expectAsk(kRestore, true);
    QVERIFY(f.session.files().restoreBackupCommand().ok());
    QVERIFY(f.shell.allShown());
    QCOMPARE(cells(f.session.document().table()), reloaded);
    // Restoring also writes the hosts file, now from the table as loaded, so the leading blank is
    // gone from disk too.
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\r\nsome\ttext\r\n"));
}

QTEST_GUILESS_MAIN(TestTableWrites)
#include "test_table_writes.moc"
