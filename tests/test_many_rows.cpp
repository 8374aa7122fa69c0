// The filter's matcher, the command line's row lists, and the line commands on many rows.
#include "edit/RowFilter.h"
#include "edit/RowRanges.h"
#include "session/LineCommands.h"
#include "session/TableDocument.h"
#include "session/WhitelistCommands.h"
#include "support/SessionFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The single-row questions carry no count, unlike the "3 selected lines" form.
// oneRowKeepsTheSingleRowQuestion picks one of the two by its whitelist column.
const QString kDeleteOne = u"Press OK to Delete selected line."_qs;
const QString kDeleteAddOne = u"Press OK to Delete line and Add to Whitelist"_qs;

// The tests below name these rows by 0-based index: 0 localhost, 1 ads, 2 tracker, 3 the comment,
// 4 b.example. Reordering or adding lines changes what every row list and expected file in them
// means. Cells are parted by a blank here but by a tab in the files the commands write.
const QByteArray kHosts = "127.0.0.1 localhost\n"
                          "0.0.0.0 ads.example\n"
                          "0.0.0.0 tracker.example\n"
                          "# a comment\n"
                          "0.0.0.0 b.example\n";

// Each row is made by appendRow against this one buffer, so buffer and rows are moved into the
// table together.
HostTable tableOf(const std::vector<std::pair<std::string, std::string>>& rows)
{
    ByteBuffer buffer;
    HostTable::Rows out;
    for (const auto& [address, host] : rows)
        out.push_back(HostTable::appendRow(buffer, address, host));
    return HostTable(std::move(buffer), std::move(out));
}

// The base class is constructed before the spy, so signals sent during its construction are not
// counted in writes.
struct Fixture : SessionFixture
{
    explicit Fixture(const QByteArray& hosts = kHosts)
        : SessionFixture(hosts), writes(&session.document(), &TableDocument::hostsFileReplaced)
    {}
    // Gives the raw bytes, so CR LF and LF stay distinguishable. A file that is missing or cannot
    // be opened reads as empty, the same as one with nothing in it.
    QByteArray whitelist() const
    {
        QFile file(app(u"whitelist.txt"_qs));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Holds one entry per hostsFileReplaced signal and is never cleared, so a second write within
    // a test makes its size 2.
    QSignalSpy writes;
};

} // namespace

// Qt Test runs the private slots, feeding each row of a _data slot to the slot of the same name.
// Tests that edit a hosts file build their own Fixture, so row numbers start from kHosts each
// time.
class TestManyRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matcherFollowsTheSearch_data();
    void matcherFollowsTheSearch();
    void matcherKeepsTableOrderAcrossThreads();
    void matcherIsQuickOnTwoMillionRows();
    void parsesRowRanges_data();
    void parsesRowRanges();

    void deletesManyRowsWithOneQuestionAndOneWrite();
    void deleteOfManyRowsCancelledChangesNothing();
    void deleteOfEveryRowKeepsOne();
    void oneRowKeepsTheSingleRowQuestion_data();
    void oneRowKeepsTheSingleRowQuestion();
    void togglesManyRowsWithOneWrite();
    void whitelistsManyRowsOnce();
};

void TestManyRows::matcherFollowsTheSearch_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("matches");
    QTest::newRow("host, case ignored")
        << u"en_US"_qs << u"ADS"_qs << QByteArray("0.0.0.0") << QByteArray("Ads.example") << true;
    QTest::newRow("address") << u"en_US"_qs << u"127.0"_qs << QByteArray("127.0.0.1")
                             << QByteArray("localhost") << true;
    QTest::newRow("not across the cells") << u"en_US"_qs << u"0.0ads"_qs << QByteArray("0.0.0.0")
                                          << QByteArray("ads.example") << false;
    // A plain substring search finds the empty text in every cell, so this case needs its own rule
    // in the matcher.
    QTest::newRow("empty text matches nothing")
        << u"en_US"_qs << QString() << QByteArray("0.0.0.0") << QByteArray("ads.example") << false;
    // The bytes c3 bc are ü in UTF-8, so the match needs both decoding and case folding beyond
    // ASCII.
    QTest::newRow("UTF-8 host") << u"en_US"_qs << u"MÜNCHEN"_qs << QByteArray("0.0.0.0")
                                << QByteArray("www.m\xc3\xbcnchen.de") << true;
    // A lone fc byte is not valid UTF-8; it is ü only when the host is read as Latin-1.
    QTest::newRow("Latin-1 host") << u"en_US"_qs << u"ü"_qs << QByteArray("0.0.0.0")
                                  << QByteArray("m\xfc") << true;
    QTest::newRow("ASCII text in a UTF-8 host") << u"en_US"_qs << u"ADS"_qs << QByteArray("0.0.0.0")
                                                << QByteArray("ads.m\xc3\xbcnchen.de") << true;
    QTest::newRow("ASCII text not in a UTF-8 host")
        << u"en_US"_qs << u"track"_qs << QByteArray("0.0.0.0")
        << QByteArray("ads.m\xc3\xbcnchen.de") << false;
    // The fc byte stands between m and n. A search that skipped bytes it could not read as ASCII
    // would see "mnchen" and match wrongly.
    QTest::newRow("text cut by a byte beyond ASCII")
        << u"en_US"_qs << u"mnchen"_qs << QByteArray("0.0.0.0") << QByteArray("m\xfcnchen")
        << false;
    QTest::newRow("Turkish dotless i")
        << u"tr_TR"_qs << u"ı"_qs << QByteArray("0.0.0.0") << QByteArray("LINK") << true;
    QTest::newRow("Turkish I is no i")
        << u"tr_TR"_qs << u"link"_qs << QByteArray("0.0.0.0") << QByteArray("LINK") << false;
}

void TestManyRows::matcherFollowsTheSearch()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    QFETCH(bool, matches);
    const RowSearch search(text, QLocale(locale));
    // The row under test sits at index 1, between two rows that must never match, so the result is
    // either {1} or empty. A new search text must not occur in "#" or "other".
    const HostTable table =
        tableOf({{"#", "other"}, {address.toStdString(), host.toStdString()}, {"", ""}});
    const std::vector<std::uint32_t> expected =
        matches ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{};
    QCOMPARE(matchingRows(table, search), expected);
    // The window's filter and the search agree on every row.
    QCOMPARE(search.matches(table.address(1)) || search.matches(table.host(1)), matches);
}

void TestManyRows::matcherKeepsTableOrderAcrossThreads()
{
    // Large enough for two threads; matches at both ends and where the halves meet.
    std::vector<std::pair<std::string, std::string>> rows(200001, {"0.0.0.0", "plain.example"});
    // Half of 200001 is 100000 rounded down, so the three middle rows cover both sides of the
    // meeting point. The list is ascending and compared as a whole, so finds joined in the wrong
    // order fail.
    const std::vector<std::uint32_t> marked = {0, 99999, 100000, 100001, 200000};
    for (const std::uint32_t row : marked)
        rows[row].second = "Needle" + std::to_string(row) + ".example";
    QCOMPARE(matchingRows(tableOf(rows), RowSearch(u"nEEdle"_qs)), marked);
}

void TestManyRows::matcherIsQuickOnTwoMillionRows()
{
    ByteBuffer buffer;
    HostTable::Rows rows;
    rows.reserve(2000000);
    for (int i = 0; i < 2000000; ++i) {
        const std::string host = "ads" + std::to_string(i) + ".tracker-network.example.com";
        rows.push_back(HostTable::appendRow(buffer, "0.0.0.0", host));
    }
    const HostTable table(std::move(buffer), std::move(rows));
    // Started only once the table is built, so the time covers making the search and running it,
    // not filling two million rows.
    QElapsedTimer timer;
    timer.start();
    // The leading s ties the digits to the end of "ads", so ads51234 does not count. Matches are
    // 1234, 12340 to 12349, 123400 to 123499 and 1234000 to 1234999; eight-digit numbers lie past
    // the last row.
    const std::vector<std::uint32_t> found = matchingRows(table, RowSearch(u"S1234"_qs));
    const qint64 ms = timer.elapsed();
    QCOMPARE(found.size(), std::size_t(1111)); // ads1234, then 10, 100 and 1000 longer ones
    // Generous for a loaded machine with sanitizers; the bench gives the real figure.
#ifdef TRELLOWIND_FUZZING_COVERAGE
    qInfo("%lld ms, with libFuzzer's coverage: not timed in this tree", ms);
#else
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms) + u" ms"_qs));
#endif
}

// The text counts rows from 1 and the result from 0, so "3,7,8-10" gives 2, 6, 7, 8, 9. A row with
// an error text leaves the result list empty, and it is not compared.
void TestManyRows::parsesRowRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("rows"); // 0-based
    QTest::addColumn<QString>("error");
    const QList<qsizetype> none;
    QTest::newRow("one") << u"3"_qs << QList<qsizetype>{2} << QString();
    QTest::newRow("list and range")
        << u"3,7,8-10"_qs << QList<qsizetype>{2, 6, 7, 8, 9} << QString();
    // Row 3 is named twice, alone and inside 2-4, yet appears once, as index 2.
    QTest::newRow("sorted, each once")
        << u"9,2-4,3"_qs << QList<qsizetype>{1, 2, 3, 8} << QString();
    QTest::newRow("blanks around parts")
        << u" 2 , 4-5 "_qs << QList<qsizetype>{1, 3, 4} << QString();
    QTest::newRow("range of one") << u"5-5"_qs << QList<qsizetype>{4} << QString();
    // A malformed list is quoted whole, even if only one part is bad: "3,x" and not "x". The range
    // errors further down quote just the offending part.
    const QString notAList = u"ROWS must be line numbers and ranges such as 3,7,10-20, not \""_qs;
    QTest::newRow("empty") << QString() << none << notAList + u"\""_qs;
    QTest::newRow("trailing comma") << u"3,"_qs << none << notAList + u"3,\""_qs;
    QTest::newRow("letters") << u"3,x"_qs << none << notAList + u"3,x\""_qs;
    QTest::newRow("open range") << u"3-"_qs << none << notAList + u"3-\""_qs;
    QTest::newRow("negative") << u"-3"_qs << none << notAList + u"-3\""_qs;
    QTest::newRow("two dashes") << u"1-2-3"_qs << none << notAList + u"1-2-3\""_qs;
    QTest::newRow("sign") << u"+3"_qs << none << notAList + u"+3\""_qs;
    QTest::newRow("backwards") << u"2,9-4"_qs << none
                               << u"the range \"9-4\" runs backwards; write 4-9"_qs;
    QTest::newRow("zero") << u"0,2"_qs << none
                          << u"ROW must be a line number from 1 to 10, not \"0\""_qs;
    QTest::newRow("past the end") << u"2,5-11"_qs << none
                                  << u"ROW must be a line number from 1 to 10, not \"11\""_qs;
    // This number does not fit in 64 bits. It must still be reported as past the end, with its
    // digits as typed, and not as malformed text.
    QTest::newRow("huge") << u"1-99999999999999999999"_qs << none
                          << u"ROW must be a line number from 1 to 10, not "
                             "\"99999999999999999999\""_qs;
}

void TestManyRows::parsesRowRanges()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, rows);
    QFETCH(QString, error);
    // The row count of 10 is the upper limit quoted in the expected "from 1 to 10" messages.
    const Result<std::vector<qsizetype>> parsed = parseRowRanges(text, 10);
    if (!error.isEmpty()) {
        QVERIFY(!parsed);
        QCOMPARE(parsed.error().message, error);
        return;
    }
    // The message argument may be evaluated even when the check passes, so the error is read only
    // if there is one.
    QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().message));
    QCOMPARE(QList<qsizetype>(parsed->begin(), parsed->end()), rows);
}

void TestManyRows::deletesManyRowsWithOneQuestionAndOneWrite()
{
    Fixture f;
    // The answer has to be lined up before the command runs, since the command asks while it is
    // running.
    f.shell.expectAsk(u"Press OK to Delete the 3 selected lines."_qs, true);
    QVERIFY(f.session.lines().deleteLinesCommand({1, 2, 4}).ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n#\ta comment\n"));
    QCOMPARE(f.shell.caption(), u"2 Lines - Idle"_qs);
}

void TestManyRows::deleteOfManyRowsCancelledChangesNothing()
{
    Fixture f;
    const QByteArray before = f.file();
    f.shell.expectAsk(u"Press OK to Delete the 2 selected lines."_qs, false);
    // Cancelling counts as success: the status is ok, and only the unchanged file, table and write
    // count show that nothing was done.
    QVERIFY(f.session.lines().deleteLinesCommand({1, 2}).ok());
    QCOMPARE(f.writes.size(), 0);
    QCOMPARE(f.file(), before);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(5));
}

void TestManyRows::deleteOfEveryRowKeepsOne()
{
    // As deleteline keeps the last remaining row, a table never goes empty: the first stays.
    Fixture f;
    // The question counts all five selected rows, although only four are then removed.
    f.shell.expectAsk(u"Press OK to Delete the 5 selected lines."_qs, true);
    QVERIFY(f.session.lines().deleteLinesCommand({0, 1, 2, 3, 4}).ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n"));
}

void TestManyRows::oneRowKeepsTheSingleRowQuestion_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::newRow("Delete line") << false;
    QTest::newRow("Delete Line/Add into Whitelist") << true;
}

void TestManyRows::oneRowKeepsTheSingleRowQuestion()
{
    QFETCH(bool, whitelist);
    Fixture f;
    f.shell.expectAsk(whitelist ? kDeleteAddOne : kDeleteOne, true);
    const Status done = whitelist
                            ? f.session.whitelist().deleteAddToWhitelist(std::vector<qsizetype>{2})
                            : f.session.lines().deleteLinesCommand({2});
    QVERIFY(done.ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tads.example\n"
                                  "#\ta comment\n0.0.0.0\tb.example\n"));
    // The line added here ends in LF, whereas whitelistsManyRowsOnce expects CR LF after existing
    // CR LF lines. The plain delete must leave the whitelist empty.
    QCOMPARE(f.whitelist(), whitelist ? QByteArray("tracker.example\n") : QByteArray());
}

void TestManyRows::togglesManyRowsWithOneWrite()
{
    Fixture f;
    QSignalSpy cells(&f.session.document(), &TableDocument::cellChanged);
    // Each row is toggled by its own state, not set to one common state: rows 1 and 4 gain a "#"
    // while row 3 loses its own.
    QVERIFY(f.session.lines().toggleComments({1, 3, 4}).ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(cells.size(), 0); // one change of all cells, not one signal a row
    // "# a comment" taken back in is the line "a comment", not a blank address before it.
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\tads.example\n"
                                  "0.0.0.0\ttracker.example\na\tcomment\n"
                                  "#0.0.0.0\tb.example\n"));
    // Toggling rows 1 and 4 again restores them. Row 3 is not in the list and keeps its new cells,
    // "a" and "comment".
    QVERIFY(f.session.lines().toggleComments({1, 4}).ok());
    QCOMPARE(f.writes.size(), 2);
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tads.example\n"
                                  "0.0.0.0\ttracker.example\na\tcomment\n"
                                  "0.0.0.0\tb.example\n"));
}

void TestManyRows::whitelistsManyRowsOnce()
{
    Fixture f;
    QFile existing(f.app(u"whitelist.txt"_qs));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept.example\r\n");
    // Closing flushes the bytes to disk, so the command finds the earlier entry when it adds to
    // the file.
    existing.close();
    f.shell.expectAsk(u"Press OK to Delete 2 lines and Add them to Whitelist"_qs, true);
    QVERIFY(f.session.whitelist().deleteAddToWhitelist(std::vector<qsizetype>{1, 4}).ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.whitelist(), QByteArray("kept.example\r\nads.example\r\nb.example\r\n"));
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\ttracker.example\n"
                                  "#\ta comment\n"));

    // Cancel leaves both files alone.
    f.shell.expectAsk(u"Press OK to Delete 2 lines and Add them to Whitelist"_qs, false);
    // The table has shrunk to three rows, so 0 and 1 now mean localhost and tracker.example. The
    // write count stays at 1 from the first command.
    QVERIFY(f.session.whitelist().deleteAddToWhitelist(std::vector<qsizetype>{0, 1}).ok());
    QCOMPARE(f.writes.size(), 1);
    QCOMPARE(f.whitelist(), QByteArray("kept.example\r\nads.example\r\nb.example\r\n"));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestManyRows)
#include "test_many_rows.moc"
