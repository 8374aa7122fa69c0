// The command line's row lists and ranges, and grep.
#include "cli/Cli.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Five rows, so valid row numbers run from 1 to 5. The fields are split by spaces, while every
// saved result below has tabs, so a file that was written never has the same bytes as one left
// alone. Row 4 is the only comment row.
const QByteArray kHosts = "127.0.0.1 localhost\n"
                          "0.0.0.0 ads.example\n"
                          "0.0.0.0 Tracker.ADS.example\n"
                          "# a comment\n"
                          "0.0.0.0 b.example\n";

} // namespace

class TestCliRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void rowListsAct_data();
    void rowListsAct();
    void badRowListsAreUsageMistakes_data();
    void badRowListsAreUsageMistakes();
    void whitelistDeleteTakesAList();
    void grepPrintsMatchingRows_data();
    void grepPrintsMatchingRows();

private:
    struct Run
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    // Runs the command line in-process and captures both streams, so a test can compare the exit
    // code, output and errors without starting a program.
    Run run(QStringList args)
    {
        // The two path options go in front of the test's own words, so each run works on the
        // temporary files and not on the hosts file of the machine.
        args = QStringList{u"--hosts-file"_qs, hosts(), u"--data-dir"_qs, data()} + args;
        std::ostringstream out;
        std::ostringstream err;
        const int code = runCli(args, out, err);
        return {code, QByteArray::fromStdString(out.str()), QByteArray::fromStdString(err.str())};
    }
    QString hosts() const { return m_dir->filePath(u"hosts"_qs); }
    QString data() const { return m_dir->filePath(u"data"_qs); }

    // Made anew by init(), which Qt Test calls before each data row. Replacing the pointer
    // destroys the old directory with its files, so no row sees what an earlier one saved.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Only the hosts file is written. The whitelist does not exist yet, which lets a test take its
    // presence as proof that a command wrote it.
    writeBytes(hosts(), kHosts);
}

void TestCliRows::rowListsAct_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("saved");
    // The numbers refer to the rows as they stood before the command. Rows 2, 4 and 5 go, leaving
    // 1 and 3; if the numbers shifted after each deletion, 4 would hit b.example once row 2 was
    // gone.
    QTest::newRow("delete a list and a range")
        << QStringList{u"delete-line"_qs, u"2,4-5"_qs}
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tTracker.ADS.example\n");
    QTest::newRow("delete one, as a list of one")
        << QStringList{u"delete-line"_qs, u"2-2"_qs}
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tTracker.ADS.example\n#\ta comment\n"
                      "0.0.0.0\tb.example\n");
    // Toggled, "# a comment" becomes a row of the words it held.
    QTest::newRow("toggle a range")
        << QStringList{u"toggle-comment"_qs, u"2-4"_qs}
        << QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\tads.example\n"
                      "#0.0.0.0\tTracker.ADS.example\na\tcomment\n0.0.0.0\tb.example\n");
    // Row 5 is named twice, and row 2 both alone and within 1-2. A second toggle would undo the
    // first, so the expected file has rows 1, 2 and 5 commented out once and rows 3 and 4 still as
    // they were.
    QTest::newRow("toggle overlapping parts once each")
        << QStringList{u"toggle-comment"_qs, u"5,2,5,1-2"_qs}
        << QByteArray("#127.0.0.1\tlocalhost\n#0.0.0.0\tads.example\n"
                      "0.0.0.0\tTracker.ADS.example\n#\ta comment\n#0.0.0.0\tb.example\n");
}

void TestCliRows::rowListsAct()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, saved);
    const Run r = run(args);
    // Errors are compared before the exit code so that a failing run shows its message in the test
    // log.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.code, 0);
    QCOMPARE(readBytes(hosts()), saved);
}

void TestCliRows::badRowListsAreUsageMistakes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QByteArray>("message");
    // Text that is no list at all is quoted whole, unlike a list with one row out of range, where
    // only that row is quoted.
    QTest::newRow("not a list")
        << u"delete-line"_qs << u"2,x"_qs
        << QByteArray("ERROR: ROWS must be line numbers and ranges such as 3,7,10-20, not "
                      "\"2,x\"\n");
    QTest::newRow("backwards") << u"toggle-comment"_qs << u"4-2"_qs
                               << QByteArray(
                                      "ERROR: the range \"4-2\" runs backwards; write 2-4\n");
    // Row 2 is valid, but the 6 refuses the whole list: the shared checks then expect row 2 still
    // in the hosts file and no whitelist made.
    QTest::newRow("a row past the end in a list")
        << u"whitelist-delete"_qs << u"2,6"_qs
        << QByteArray("ERROR: ROW must be a line number from 1 to 5, not \"6\"\n");
    // A single row keeps the words it had before lists.
    QTest::newRow("one row past the end")
        << u"delete-line"_qs << u"6"_qs
        << QByteArray("ERROR: ROW must be a line number from 1 to 5, not \"6\"\n");
    QTest::newRow("one word") << u"delete-line"_qs << u"two"_qs
                              << QByteArray("ERROR: ROW must be a line number from 1 to 5, not "
                                            "\"two\"\n");
}

void TestCliRows::badRowListsAreUsageMistakes()
{
    QFETCH(QString, command);
    QFETCH(QString, rows);
    QFETCH(QByteArray, message);
    const Run r = run({command, rows});
    // Exit code 2 stands for a usage mistake, as against 0 for success.
    QCOMPARE(r.code, 2);
    // The message and one line pointing to --help: the whole usage would hide the message.
    QCOMPARE(r.err, message + "Run trellowind-cli --help for the commands and their arguments.\n");
    QCOMPARE(readBytes(hosts()), kHosts); // nothing written
    QVERIFY(!QFile::exists(QDir(data()).filePath(u"whitelist.txt"_qs)));
}

void TestCliRows::whitelistDeleteTakesAList()
{
    // The rows are given backwards, yet the whitelist is expected in file order: ads.example from
    // row 2, then Tracker.ADS.example from row 3, with its capitals kept.
    const Run r = run({u"whitelist-delete"_qs, u"3,2"_qs});
    QCOMPARE(r.code, 0);
    // A new whitelist gets LF line ends; the hosts file keeps its own.
    QCOMPARE(readBytes(QDir(data()).filePath(u"whitelist.txt"_qs)),
             QByteArray("ads.example\nTracker.ADS.example\n"));
    QCOMPARE(readBytes(hosts()),
             QByteArray("127.0.0.1\tlocalhost\n#\ta comment\n0.0.0.0\tb.example\n"));
}

void TestCliRows::grepPrintsMatchingRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("out");
    // Each output line is the row number, a tab, then the row with tabs between its fields. The
    // number is the one the row commands take.
    QTest::newRow("case ignored")
        << u"ads"_qs << QByteArray("2\t0.0.0.0\tads.example\n3\t0.0.0.0\tTracker.ADS.example\n");
    QTest::newRow("address") << u"127."_qs << QByteArray("1\t127.0.0.1\tlocalhost\n");
    QTest::newRow("comment row") << u"COMMENT"_qs << QByteArray("4\t#\ta comment\n");
    QTest::newRow("no match") << u"nowhere"_qs << QByteArray();
    // Empty text matches no row, although an empty string is contained in every string.
    QTest::newRow("empty text, as the search") << QString() << QByteArray();
}

void TestCliRows::grepPrintsMatchingRows()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, out);
    const Run r = run({u"grep"_qs, text});
    // Finding nothing is still success here, unlike the Unix grep, which then exits with 1.
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(readBytes(hosts()), kHosts); // grep never writes
}

QTEST_GUILESS_MAIN(TestCliRows)
#include "test_cli_rows.moc"
