/*
 * Checks the line and file commands of an editor session against hosts files given as literal
 * bytes. The first tests call the pure text functions directly, then the whole-table swap, which
 * is compared with the one-cell swap it has to agree with. The later ones build a session from a
 * hosts text, tell the scripted shell which questions and messages to expect, run a command, then
 * compare the file on disk, the table's cells and the state of the controls. Expectations have to
 * be set before the command runs, and allShown afterwards confirms that they were used up.
 * Commands that decline or find nothing to do still return ok, so those tests rely on the message
 * and the unchanged bytes.
 */
#include "edit/LineEdits.h"
#include "session/EditorSession.h"
#include "session/StockHosts.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The exact wording is part of the test, so rewording the message in the program means changing it
// here too. The file in question has its localhost line on ::1, which counts as neither of the two
// addresses.
const QString kNoBlockingAddressToSwap =
    u"Swap Localhost needs blocking entries or a localhost line on 127.0.0.1 or 0.0.0.0; this "
    "hosts file has neither."_qs;
const QString kNoBlockingAddressToRemove =
    u"Remove All Blocking Entries needs blocking entries or a localhost line on 127.0.0.1 or "
    "0.0.0.0; this hosts file has neither. Nothing was changed."_qs;

// Inherits the base's constructors, so a test hands over the hosts text and gets a session already
// loaded from it. A test that needs the original file again, after a command has written, builds a
// second one.
struct Fixture : SessionFixture
{
    using SessionFixture::SessionFixture;
    // Gives the table as one string, cells joined by a bar and rows ended by a semicolon, for
    // example "::1|localhost;". The file's spaces and tabs do not show here, so a test can tell
    // what was parsed apart from how it was written.
    QByteArray rows() const
    {
        QByteArray out;
        for (std::size_t r = 0; r < session.document().table().rowCount(); ++r) {
            const auto a = session.document().table().address(r);
            const auto h = session.document().table().host(r);
            // The cells are string views, which need not end in a null byte, so the length goes
            // along with the pointer.
            out += QByteArray(a.data(), qsizetype(a.size())) + '|' +
                   QByteArray(h.data(), qsizetype(h.size())) + ';';
        }
        return out;
    }
};

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot with a partner ending in
// _data once per row of that partner's table. Each QFETCH must name a column with the type it was
// added with, or the test aborts.
class TestLineCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsEntryText_data();
    void splitsEntryText();
    void prefillsOnlyShortText_data();
    void prefillsOnlyShortText();
    void togglesComment_data();
    void togglesComment();
    void swapsWholeAddresses_data();
    void swapsWholeAddresses();
    void swapsEveryRowWhereverItLies_data();
    void swapsEveryRowWhereverItLies();
    void searchMatches_data();
    void searchMatches();

    void addLineAppendsAndSaves();
    void unresolvableAddressAsksFirst_data();
    void unresolvableAddressAsksFirst();
    void toggleCommentTwiceRestoresFile();
    void swapLocalhostTwiceRestoresFile();
    void swapLocalhostLeavesOtherAddresses();
    void copiesHostsFileFromDisk();
    void copiesDomain();
    void searchWraps_data();
    void searchWraps();
    void searchOfMillionRowsIsQuick();

    void removesBlockingEntries_data();
    void removesBlockingEntries();
    void removeBlockingWithoutAddressChangesNothing();
    void removeBlockingWithNothingToRemoveWritesNothing();
    void commandsUseTheBlockingAddress_data();
    void commandsUseTheBlockingAddress();
    void backupWithoutFileAsksNothing();
    void backupCancelKeepsOldBackup();
    void restoreBackupFillsTableAndFile();
    void restoreReadOnlyBackupLocksCommands();
    void restoreOfVanishedBackupSaysSo();
    void restoreDefault_data();
    void restoreDefault();
};

void TestLineCommands::splitsEntryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("address, two spaces, host")
        << u"127.0.0.1  ads.example"_qs << u"127.0.0.1"_qs << u"ads.example"_qs;
    QTest::newRow("host alone") << u"ads.example"_qs << QString() << u"ads.example"_qs;
    QTest::newRow("two hosts") << u"127.0.0.1 a.example b.example"_qs << u"127.0.0.1"_qs
                               << u"a.example b.example"_qs;
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("control characters trimmed")
        << u"\t0.0.0.0 x.example\u0001"_qs << u"0.0.0.0"_qs << u"x.example"_qs;
    // The 900 characters are counted from the space itself, which is then trimmed away: of the
    // 1000 letters after "a ", 899 are left.
    QTest::newRow("host cut at 900 characters from the space")
        << (u"a "_qs + QString(1000, u'h')) << u"a"_qs << QString(899, u'h');
}

void TestLineCommands::splitsEntryText()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, host);
    const auto [a, h] = splitEntryText(text);
    QCOMPARE(a, address);
    QCOMPARE(h, host);
}

// The limit lies between four and five characters. A text of up to four is replaced by the address
// and two spaces, even when something was typed, while "abcde" comes back as it was.
void TestLineCommands::prefillsOnlyShortText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty") << QString() << u"0.0.0.0  "_qs;
    QTest::newRow("four characters") << u"abcd"_qs << u"0.0.0.0  "_qs;
    QTest::newRow("five characters stay") << u"abcde"_qs << u"abcde"_qs;
}

void TestLineCommands::prefillsOnlyShortText()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(prefilledEntry(text, u"0.0.0.0"_qs), result);
}

// Commenting out puts the hash straight on the address, so taking it off again gives the old
// cells. A hash alone in the address cell is the other form: there the text lies in the host cell
// and has to be divided anew when the hash goes.
void TestLineCommands::togglesComment_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("newAddress");
    QTest::addColumn<QByteArray>("newHost");
    QTest::newRow("comment out") << QByteArray("127.0.0.1") << QByteArray("ads.example")
                                 << QByteArray("#127.0.0.1") << QByteArray("ads.example");
    QTest::newRow("comment in") << QByteArray("#127.0.0.1") << QByteArray("ads.example")
                                << QByteArray("127.0.0.1") << QByteArray("ads.example");
    // With the hash gone the address cell would be empty, so the host text is split at its first
    // space: "some text" becomes "some" and "text". The words need not look like an address.
    QTest::newRow("bare hash") << QByteArray("#") << QByteArray("some text") << QByteArray("some")
                               << QByteArray("text");
    QTest::newRow("commented-out entry") << QByteArray("#") << QByteArray("0.0.0.0 ads.example")
                                         << QByteArray("0.0.0.0") << QByteArray("ads.example");
    // A single word has no space to split at and stays in the host cell, as a host typed alone
    // does in splitEntryText.
    QTest::newRow("one word") << QByteArray("#") << QByteArray("Developer") << QByteArray()
                              << QByteArray("Developer");
    QTest::newRow("hash alone") << QByteArray("#") << QByteArray() << QByteArray() << QByteArray();
    // An empty row still takes a hash, and its host cell becomes one blank instead of staying
    // empty.
    QTest::newRow("empty row") << QByteArray() << QByteArray() << QByteArray("#")
                               << QByteArray(" ");
}

void TestLineCommands::togglesComment()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, newAddress);
    QFETCH(QByteArray, newHost);
    const auto [a, h] = toggledComment(address.toStdString(), host.toStdString());
    QCOMPARE(QByteArray::fromStdString(a), newAddress);
    QCOMPARE(QByteArray::fromStdString(h), newHost);
}

void TestLineCommands::swapsWholeAddresses_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("result"); // empty: unchanged
    QTest::newRow("address") << QByteArray("127.0.0.1") << QByteArray("0.0.0.0");
    QTest::newRow("commented") << QByteArray("#127.0.0.1") << QByteArray("#0.0.0.0");
    QTest::newRow("other address") << QByteArray("192.168.1.10") << QByteArray();
    QTest::newRow("longer address") << QByteArray("127.0.0.10") << QByteArray();
    QTest::newRow("inside a longer address") << QByteArray("10.127.0.0.1") << QByteArray();
    QTest::newRow("twice") << QByteArray("127.0.0.1,127.0.0.1") << QByteArray("0.0.0.0,0.0.0.0");
}

void TestLineCommands::swapsWholeAddresses()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, result);
    QCOMPARE(QByteArray::fromStdString(swapAddressIn(cell.toStdString(), "127.0.0.1", "0.0.0.0")),
             result);
}

void TestLineCommands::swapsEveryRowWhereverItLies_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // Rows in the buffer's order have the old text given back behind them as the new fills;
    // an edited row's cells lie at the buffer's end, out of that order.
    QTest::newRow("loaded, longer") << false << QByteArray("0.0.0.0") << QByteArray("127.0.0.1");
    QTest::newRow("loaded, shorter") << false << QByteArray("127.0.0.1") << QByteArray("0.0.0.0");
    QTest::newRow("edited, longer") << true << QByteArray("0.0.0.0") << QByteArray("127.0.0.1");
    QTest::newRow("edited, shorter") << true << QByteArray("127.0.0.1") << QByteArray("0.0.0.0");
}

// Swaps a large table in one go and compares it with the same swap done cell by cell through
// swapAddressIn. The two have to agree whether the replacement is longer or shorter than the old
// address, and whether or not the rows follow the buffer's order.
void TestLineCommands::swapsEveryRowWhereverItLies()
{
    QFETCH(bool, edited);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    // Large enough that pages of the old text are given back several times over.
    constexpr std::size_t kRows = 300000;
    const char* const addresses[] = {"0.0.0.0", "127.0.0.1", "10.0.0.1", "#0.0.0.0", ""};
    HostTable table;
    for (std::size_t r = 0; r < kRows; ++r)
        table.appendRow(addresses[r % 5], "host" + std::to_string(r) + ".example");
    if (edited) {
        table.setRow(1, "0.0.0.0", "edited.example");
        table.setRow(kRows / 2, "127.0.0.1", "middle.example");
        // Rows moved about: the last rows' cells lie first.
        HostTable::Parts parts = table.takeParts();
        // Only the row records are reversed, the bytes stay where they are. The first 75,000 rows
        // keep their order and the rest run backwards through the buffer, so one table holds both
        // cases. The middle row edited above ends up at 224,999.
        std::reverse(parts.rows.begin() + kRows / 4, parts.rows.end());
        table = HostTable(std::move(parts.bytes), std::move(parts.rows));
    }
    // Worked out before the swap, as copies: the swap takes the table by move, and views into its
    // cells could not be relied on afterwards.
    std::vector<std::pair<std::string, std::string>> expected;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        const std::string swapped =
            swapAddressIn(table.address(r), from.toStdString(), to.toStdString());
        // An empty result from swapAddressIn means that the cell is unchanged, not that it becomes
        // empty, so the old address is kept here.
        expected.emplace_back(swapped.empty() ? std::string(table.address(r)) : swapped,
                              std::string(table.host(r)));
    }
    const HostTable swapped = swapAddresses(std::move(table), from.toStdString(), to.toStdString());
    QCOMPARE(swapped.rowCount(), expected.size());
    // The row counts were compared first, so the index is valid in both. The first mismatch ends
    // the test with its row number and cells.
    for (std::size_t r = 0; r < expected.size(); ++r) {
        if (swapped.address(r) != expected[r].first || swapped.host(r) != expected[r].second)
            QFAIL(qPrintable(u"row %1: %2 %3"_qs.arg(r).arg(
                QString::fromUtf8(swapped.address(r).data(), qsizetype(swapped.address(r).size())),
                QString::fromUtf8(swapped.host(r).data(), qsizetype(swapped.host(r).size())))));
    }
}

// Matching ignores case by the rules of the given locale and accepts cells that are not valid
// UTF-8. An empty text matches nothing, although as a substring it would be found in any cell.
void TestLineCommands::searchMatches_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<bool>("matches");
    QTest::newRow("case ignored") << u"en_US"_qs << u"ADS"_qs << QByteArray("ads.example") << true;
    QTest::newRow("not there") << u"en_US"_qs << u"track"_qs << QByteArray("ads.example") << false;
    QTest::newRow("empty text") << u"en_US"_qs << QString() << QByteArray("ads.example") << false;
    QTest::newRow("text longer than cell")
        << u"en_US"_qs << u"ads.example.org"_qs << QByteArray("ads.example") << false;
    QTest::newRow("UTF-8 cell") << u"en_US"_qs << u"MÜNCHEN"_qs
                                << QByteArray("www.m\xc3\xbcnchen.de") << true;
    // The byte 0xFC alone is not valid UTF-8, so the cell has to be read as Latin-1 for the letter
    // to be found.
    QTest::newRow("Latin-1 cell") << u"en_US"_qs << u"ü"_qs << QByteArray("m\xfc") << true;
    QTest::newRow("Turkish dotless i") << u"tr_TR"_qs << u"ı"_qs << QByteArray("LINK") << true;
}

void TestLineCommands::searchMatches()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QByteArray, cell);
    QFETCH(bool, matches);
    const RowSearch search(text, QLocale(locale));
    QCOMPARE(search.matches(cell.toStdString()), matches);
}

// Saving writes the whole file from the table, which is why the untouched localhost line also
// changes its space for a tab. The signal carries the row counted from 0, so the second line is
// reported as 1.
void TestLineCommands::addLineAppendsAndSaves()
{
    Fixture f("127.0.0.1 localhost\n");
    QSignalSpy selected(&f.session.lines(), &LineCommands::rowSelected);
    QVERIFY(f.session.lines().addLine(u"0.0.0.0  ads.example"_qs).ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tads.example\n"));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toLongLong(), 1);
    QCOMPARE(f.shell.caption(), u"2 Lines - Idle"_qs);
    // An empty box (or one of blanks) adds nothing and writes nothing.
    const QByteArray written = f.file();
    QVERIFY(f.session.lines().addLine(QString()).ok());
    QVERIFY(f.session.lines().addLine(u" \t "_qs).ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QCOMPARE(f.file(), written);
}

// What is judged is the text before the first space. An empty address, as with a host alone, and
// one that starts with a hash are not asked about. An interface after a percent sign is accepted
// on IPv6 but not on IPv4.
void TestLineCommands::unresolvableAddressAsksFirst_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("asks");
    QTest::newRow("IPv4") << u"10.0.0.1 nas"_qs << false;
    QTest::newRow("IPv6 with its interface") << u"fe80::1%lo0 localhost"_qs << false;
    QTest::newRow("IPv6") << u"2001:252:0:1::2008:8 v6.example"_qs << false;
    QTest::newRow("comment") << u"#999.1.2.3 old"_qs << false;
    QTest::newRow("a host alone") << u"myhost"_qs << false;
    QTest::newRow("no such IPv4 address") << u"999.1.2.3 x.example"_qs << true;
    QTest::newRow("a word where the address goes") << u"myhost x.example"_qs << true;
    QTest::newRow("an interface on IPv4") << u"127.0.0.1%lo x.example"_qs << true;
}

// A line whose address the resolver cannot read is asked about first, from Add Line and from
// the end of a cell edit; No writes nothing.
void TestLineCommands::unresolvableAddressAsksFirst()
{
    QFETCH(QString, entry);
    QFETCH(bool, asks);
    const QByteArray hosts = "127.0.0.1 localhost\n0.0.0.0 a.example\n";
    const QString address = splitEntryText(entry).first;
    const QString question =
        address + u" is not an IP address; the line will not resolve. Write it anyway?"_qs;
    // Runs both answers. Where no question is expected the answer plays no part, and both rounds
    // must write the line.
    for (const bool yes : {false, true}) {
        Fixture f(hosts);
        if (asks)
            f.shell.expectAsk(question, yes);
        QVERIFY(f.session.lines().addLine(entry).ok());
        QCOMPARE(f.file() != hosts, !asks || yes);
        QVERIFY(f.shell.allShown());

        // A new session on the original text, because the first one may have written its file by
        // now. The edit replaces the address of row 1 between beginCellEdit and endCellEdit, and
        // the question comes at the end of it.
        Fixture edited(hosts);
        if (asks)
            edited.shell.expectAsk(question, yes);
        QVERIFY(edited.session.document().beginCellEdit());
        edited.session.document().setCell(1, Column::Address, address.toStdString());
        QVERIFY(edited.session.document().endCellEdit().ok());
        QCOMPARE(edited.file() != hosts, address != u"0.0.0.0"_qs && (!asks || yes));
        // Declined: the cell shows what the file holds.
        if (asks && !yes)
            QCOMPARE(edited.session.document().table().address(1), std::string_view("0.0.0.0"));
        QVERIFY(edited.shell.allShown());
    }
}

// The second toggle brings the cells back, not the original bytes: the first save has already
// turned the spaces between address and host into tabs.
void TestLineCommands::toggleCommentTwiceRestoresFile()
{
    Fixture f("127.0.0.1 localhost\n127.0.0.1 ads.example\n");
    QVERIFY(f.session.lines().toggleComment(1).ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n#127.0.0.1\tads.example\n"));
    QVERIFY(f.session.lines().toggleComment(1).ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n127.0.0.1\tads.example\n"));
}

void TestLineCommands::swapLocalhostTwiceRestoresFile()
{
    Fixture f("127.0.0.1 localhost\n#127.0.0.1 old.example\n192.168.1.10 nas\n"
              "127.0.0.10 other\n127.0.0.1 ads.example\n");
    QVERIFY(f.session.lines().swapLocalhost().ok());
    QCOMPARE(f.session.document().localhostAddress(), std::string("0.0.0.0"));
    // The localhost row is the machine's own: it keeps its address.
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\told.example\n"
                                  "192.168.1.10\tnas\n127.0.0.10\tother\n"
                                  "0.0.0.0\tads.example\n"));
    QVERIFY(f.session.lines().swapLocalhost().ok());
    QCOMPARE(f.session.document().localhostAddress(), std::string("127.0.0.1"));
    QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n#127.0.0.1\told.example\n"
                                  "192.168.1.10\tnas\n127.0.0.10\tother\n"
                                  "127.0.0.1\tads.example\n"));
}

// With ::1 as the sole address there is nothing to swap, so the command shows its note and still
// returns ok. Comparing the bytes also proves that nothing was saved, since a save would have put
// tabs in place of the spaces.
void TestLineCommands::swapLocalhostLeavesOtherAddresses()
{
    const QByteArray hosts = "::1 localhost\n::1 ads.example\n";
    Fixture f(hosts);
    f.shell.expectMessage(kNoBlockingAddressToSwap);
    QVERIFY(f.session.lines().swapLocalhost().ok());
    QCOMPARE(f.session.document().localhostAddress(), std::string());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(f.rows(), QByteArray("::1|localhost;::1|ads.example;"));
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::copiesHostsFileFromDisk()
{
    Fixture f("127.0.0.1   localhost\r0.0.0.0 a # c\n");
    f.shell.expectMessage(u"Copied to Clipboard"_qs);
    QVERIFY(f.session.lines().copyHostsToClipboard().ok());
    // The file's own lines, not the table's cells, ended as its lines are (a lone CR is no
    // line end of its own).
    QCOMPARE(f.shell.clipboard, QByteArray("127.0.0.1   localhost\n0.0.0.0 a # c\n"));
    QCOMPARE(f.shell.shownKinds.back(), MessageKind::Plain);
    QVERIFY(f.shell.allShown());
}

// The second row has an empty host cell. Copying it empties the clipboard instead of leaving the
// earlier "localhost" there.
void TestLineCommands::copiesDomain()
{
    Fixture f("127.0.0.1 localhost\n#\n");
    f.session.lines().copyDomain(0);
    QCOMPARE(f.shell.clipboard, QByteArray("localhost"));
    f.session.lines().copyDomain(1);
    QCOMPARE(f.shell.clipboard, QByteArray());
}

// A search starts at the row beside the selected one and runs to the end of the table in its
// direction. When that finds nothing it wraps to the row at the other end and stops there without
// testing it.
void TestLineCommands::searchWraps_data()
{
    QTest::addColumn<int>("direction"); // 0 forward, 1 backward
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("found");
    // Rows: 0 localhost, 1 a.example, 2 b.example, 3 ads.example
    QTest::newRow("forward finds next") << 0 << 0 << u"EXAMPLE"_qs << 1 << true;
    QTest::newRow("forward skips selected") << 0 << 1 << u"example"_qs << 2 << true;
    // No row follows row 3, so the search lands on row 0 and reports not found, although row 0
    // does hold the text.
    QTest::newRow("forward from last wraps to 0, not tested")
        << 0 << 3 << u"localhost"_qs << 0 << false;
    QTest::newRow("backward from 0 wraps to last, not tested") << 1 << 0 << u"ads"_qs << 3 << false;
    QTest::newRow("backward finds previous") << 1 << 3 << u"a.ex"_qs << 1 << true;
    QTest::newRow("address cell searched") << 0 << 0 << u"0.0.0"_qs << 1 << true;
    QTest::newRow("no match across cells") << 0 << 0 << u"0.0.0.0a"_qs << 0 << false;
    QTest::newRow("empty text") << 0 << 0 << QString() << 0 << false;
}

void TestLineCommands::searchWraps()
{
    QFETCH(int, direction);
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(bool, found);
    Fixture f("127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 b.example\n0.0.0.0 ads.example\n");
    // A failed search also tells the user, so the message is expected in just those rows.
    if (!found)
        f.shell.expectMessage(u"Search String Not Found"_qs);
    const auto result =
        f.session.lines().search(selected, text,
                                 direction == 0 ? LineCommands::SearchDirection::Forward
                                                : LineCommands::SearchDirection::Backward);
    QCOMPARE(result.row, qsizetype(row));
    QCOMPARE(result.found, found);
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::searchOfMillionRowsIsQuick()
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (int i = 0; i < 1000000; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".tracker-example.com\n";
    Fixture f(hosts);
    f.shell.expectMessage(u"Search String Not Found"_qs);
    // Started once the fixture has loaded the file, so the time is that of the search alone. With
    // row 0 selected and no match, it has to go through the 1,000,000 rows after it.
    QElapsedTimer timer;
    timer.start();
    const auto result = f.session.lines().search(0, u"NOT-THERE.example"_qs,
                                                 LineCommands::SearchDirection::Forward);
    const qint64 ms = timer.elapsed();
    QVERIFY(!result.found);
    qInfo("a search through 1,000,001 rows that finds nothing: %lld ms", ms);
    // Generous for a loaded CI machine; the bench gives the real figure.
    QVERIFY2(ms < 1000, "a failed search must not allocate or lower-case per row");
}

void TestLineCommands::removesBlockingEntries_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("result");
    // A blocklist's layout beside a developer's own mappings: the 0.0.0.0 entries (and the one
    // commented out) go; loopback rows, other addresses and mentions in comments stay.
    QTest::newRow("blocklist layout")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo0 localhost\n"
                      "# Developer mappings\n127.0.0.1 myapp.test\n127.0.0.10 dev.local\n"
                      "127.0.0.100 db.local\n192.168.1.5 nas # backup 127.0.0.1 tunnel\n"
                      "0.0.0.0 a.example\n0.0.0.0 b.example\n# 0.0.0.0 c.example\n"
                      "0.0.0.0 d.example # tracker\n10.0.0.0 net.example\n")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo0 localhost\n"
                      "# Developer mappings\n127.0.0.1 myapp.test\n127.0.0.10 dev.local\n"
                      "127.0.0.100 db.local\n192.168.1.5 nas # backup 127.0.0.1 tunnel\n"
                      "10.0.0.0 net.example\n");
    QTest::newRow("a tie goes to the localhost row's address")
        << QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\ta.example\n192.168.1.10\tnas\n"
                      "0.0.0.0\tb.example\n")
        << QByteArray("127.0.0.1\tlocalhost\n\n192.168.1.10\tnas\n0.0.0.0\tb.example\n");
    // A commented-out entry is removed like a live one, but a comment that goes on in prose after
    // the address is kept.
    QTest::newRow("comments that only mention it stay")
        << QByteArray("# my file\n# 127.0.0.1 is my loopback\n127.0.0.1 localhost\n"
                      "#127.0.0.1 old.example\n127.0.0.1 ads.example\n")
        << QByteArray("# my file\n# 127.0.0.1 is my loopback\n127.0.0.1 localhost\n");
    QTest::newRow("127.0.0.10 stays")
        << QByteArray("127.0.0.1 localhost\n127.0.0.10 x\n127.0.0.1 y\n")
        << QByteArray("127.0.0.1 localhost\n127.0.0.10 x\n");
    // Both rows go and no localhost line remains, so one is added, with the line ending the file
    // already used.
    QTest::newRow("CR LF kept; a localhost line when none is left")
        << QByteArray("0.0.0.0 a.example\r\n0.0.0.0 b.example\r\n")
        << QByteArray("127.0.0.1\tlocalhost\r\n");
    QTest::newRow("0.0.0.0 as the address")
        << QByteArray("0.0.0.0 localhost\n127.0.0.1 a\n0.0.0.0 b\n0.0.0.0 c\n")
        << QByteArray("0.0.0.0 localhost\n127.0.0.1 a\n");
}

// The lines that stay keep their own spacing, unlike after a save from the table, so the expected
// texts hold spaces where the input did.
void TestLineCommands::removesBlockingEntries()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, result);
    Fixture f(hosts);
    f.shell.expectMessage(u"Your changes have been made"_qs);
    QVERIFY(f.session.lines().removeAllBlockingEntries().ok());
    QCOMPARE(f.file(), result);
    // Every line of the result ends in a line feed, so their count is the number of rows the table
    // must show afterwards, blank lines included.
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(result.count('\n')));
    QVERIFY(f.shell.captions.contains(u"Processing Hosts File"_qs));
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::removeBlockingWithoutAddressChangesNothing()
{
    const QByteArray hosts = "# no blocking entry here\n::1 localhost\n192.168.1.10 nas\n";
    Fixture f(hosts);
    f.shell.expectMessage(kNoBlockingAddressToRemove);
    QVERIFY(f.session.lines().removeAllBlockingEntries().ok());
    QCOMPARE(f.file(), hosts);
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::removeBlockingWithNothingToRemoveWritesNothing()
{
    const QByteArray hosts = "127.0.0.1 localhost\n::1 localhost ip6-localhost\n";
    Fixture f(hosts);
    const QDateTime before = QFileInfo(f.platform.hostsFile()).lastModified();
    f.shell.expectMessage(
        u"The hosts file has no blocking entries on 127.0.0.1. Nothing was changed."_qs);
    QVERIFY(f.session.lines().removeAllBlockingEntries().ok());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(QFileInfo(f.platform.hostsFile()).lastModified(), before);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::commandsUseTheBlockingAddress_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QString>("prefill");
    QTest::addColumn<QByteArray>("swapped"); // empty: refused with a note, nothing written
    QTest::addColumn<QByteArray>("removed"); // empty: refused with a note, nothing written
    QTest::newRow("a tie goes to the localhost row")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\n0.0.0.0 b\n127.0.0.1 a\n")
        << u"127.0.0.1  "_qs
        << QByteArray("127.0.0.1\tlocalhost\n::1\tlocalhost\n0.0.0.0\tb\n0.0.0.0\ta\n")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\n0.0.0.0 b\n");
    QTest::newRow("blocklist header on 0.0.0.0")
        << QByteArray("0.0.0.0 localhost\nfe80::1%lo0 localhost\n127.0.1.1 myhost\n"
                      "0.0.0.0 ads\n")
        << u"0.0.0.0  "_qs
        << QByteArray("0.0.0.0\tlocalhost\nfe80::1%lo0\tlocalhost\n127.0.1.1\tmyhost\n"
                      "127.0.0.1\tads\n")
        << QByteArray("0.0.0.0 localhost\nfe80::1%lo0 localhost\n127.0.1.1 myhost\n");
    QTest::newRow("commented localhost last")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 a\n# my notes\n# localhost\n")
        << u"127.0.0.1  "_qs
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\ta\n#\tmy notes\n#\tlocalhost\n")
        << QByteArray("127.0.0.1 localhost\n# my notes\n# localhost\n");
    // Today's blocklists: 127.0.0.1 localhost on top, the entries on 0.0.0.0.
    QTest::newRow("the entries decide over the localhost row")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\n127.0.0.1 myapp.test\n"
                      "0.0.0.0 a.example\n0.0.0.0 b.example\n127.0.0.10 dev.local\n")
        << u"0.0.0.0  "_qs
        << QByteArray("127.0.0.1\tlocalhost\n::1\tlocalhost\n127.0.0.1\tmyapp.test\n"
                      "127.0.0.1\ta.example\n127.0.0.1\tb.example\n127.0.0.10\tdev.local\n")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\n127.0.0.1 myapp.test\n"
                      "127.0.0.10 dev.local\n");
    // Without an address the pre-filled text is just the two spaces that would have followed it.
    QTest::newRow("no blocking entry, no localhost row on either")
        << QByteArray("::1 localhost\n# localhost\n192.168.1.10 nas\n") << u"  "_qs << QByteArray()
        << QByteArray();
}

// The address Add Line pre-fills, Swap Localhost swaps and Remove All Blocking Entries
// removes is 127.0.0.1 or 0.0.0.0, whatever other localhost rows the file has.
void TestLineCommands::commandsUseTheBlockingAddress()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QString, prefill);
    QFETCH(QByteArray, swapped);
    QFETCH(QByteArray, removed);
    {
        Fixture f(hosts);
        QCOMPARE(f.session.lines().prefillEntry(QString()), prefill);
        if (swapped.isEmpty())
            f.shell.expectMessage(kNoBlockingAddressToSwap);
        QVERIFY(f.session.lines().swapLocalhost().ok());
        QCOMPARE(f.file(), swapped.isEmpty() ? hosts : swapped);
        QVERIFY(f.shell.allShown());
    }
    // The removal needs the original file again, since the swap above has written its own.
    Fixture f(hosts);
    f.shell.expectMessage(removed.isEmpty() ? kNoBlockingAddressToRemove
                                            : u"Your changes have been made"_qs);
    QVERIFY(f.session.lines().removeAllBlockingEntries().ok());
    QCOMPARE(f.file(), removed.isEmpty() ? hosts : removed);
    QVERIFY(f.shell.allShown());
}

// The backup holds the tabbed form in which the table is saved, not the three spaces of the text
// the session was loaded from. The menu item for restoring follows the backup: disabled before,
// enabled after.
void TestLineCommands::backupWithoutFileAsksNothing()
{
    Fixture f("127.0.0.1   localhost\n");
    QVERIFY(!f.session.controls().state(ControlId::MenuItem1).enabled);
    f.shell.expectMessage(u"Backup Successfully Created"_qs);
    QVERIFY(f.session.files().createBackup().ok());
    QCOMPARE(readBytes(f.session.appFiles().backupPath()), QByteArray("127.0.0.1\tlocalhost\n"));
    QVERIFY(f.session.controls().state(ControlId::MenuItem1).enabled);
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::backupCancelKeepsOldBackup()
{
    Fixture f("127.0.0.1 localhost\n");
    writeBytes(f.session.appFiles().backupPath(), "old backup\n");
    f.shell.expectAsk(u"Press OK to overwrite previous backup"_qs, false);
    QVERIFY(f.session.files().createBackup().ok());
    QCOMPARE(readBytes(f.session.appFiles().backupPath()), QByteArray("old backup\n"));
    QVERIFY(f.session.controls().state(ControlId::MenuItem1).enabled);
    QVERIFY(f.shell.allShown());
}

// The restored rows are saved in the table's form while the backup keeps its own spacing. The
// session must still point at the hosts file and not at the backup it has just read, or later
// saves would overwrite the backup. The blocking address follows the new contents.
void TestLineCommands::restoreBackupFillsTableAndFile()
{
    Fixture f("127.0.0.1 localhost\n");
    const QByteArray backup = "0.0.0.0 localhost\n0.0.0.0   a.example\n";
    writeBytes(f.session.appFiles().backupPath(), backup);
    f.shell.expectAsk(u"Press OK to restore Backup Hosts File."_qs, true);
    QVERIFY(f.session.files().restoreBackupCommand().ok());
    QCOMPARE(f.rows(), QByteArray("0.0.0.0|localhost;0.0.0.0|a.example;"));
    QCOMPARE(f.file(), QByteArray("0.0.0.0\tlocalhost\n0.0.0.0\ta.example\n"));
    QCOMPARE(readBytes(f.session.appFiles().backupPath()), backup);
    QCOMPARE(f.session.document().hostsPath(), f.platform.hostsFile());
    QCOMPARE(f.session.document().localhostAddress(), std::string("0.0.0.0"));
    QVERIFY(f.shell.allShown());
}

// The backup's read-only state comes along with its contents: the hosts file counts as read-only
// afterwards, one button offers to undo that and another is disabled. The backup has to be written
// before it is made read-only.
void TestLineCommands::restoreReadOnlyBackupLocksCommands()
{
    Fixture f("127.0.0.1 localhost\n");
    writeBytes(f.session.appFiles().backupPath(), "127.0.0.1 localhost\n");
    QVERIFY(f.platform.setReadOnly(f.session.appFiles().backupPath(), true).ok());
    f.shell.expectAsk(u"Press OK to restore Backup Hosts File."_qs, true);
    QVERIFY(f.session.files().restoreBackupCommand().ok());
    QVERIFY(f.session.document().hostsReadOnly());
    QCOMPARE(f.session.controls().state(ControlId::JvNavPanelButton1).caption,
             u"Make Writeable?"_qs);
    QVERIFY(!f.session.controls().state(ControlId::JvNavPanelButton7).enabled);
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::restoreOfVanishedBackupSaysSo()
{
    Fixture f("127.0.0.1 localhost\n0.0.0.0 mine\n");
    writeBytes(f.session.appFiles().backupPath(), "x\n");
    // The reload lets the session see the backup, so the menu item is enabled when the file is
    // then deleted behind its back. The command asks first, finds the file gone, leaves the hosts
    // file alone and disables the item.
    QVERIFY(f.session.document().reloadHosts().ok());
    QVERIFY(f.session.controls().state(ControlId::MenuItem1).enabled);
    QVERIFY(QFile::remove(f.session.appFiles().backupPath()));
    f.shell.expectAsk(u"Press OK to restore Backup Hosts File."_qs, true);
    f.shell.expectMessage(u"The backup file %1 no longer exists. Nothing was restored."_qs.arg(
        f.session.appFiles().backupPath()));
    QVERIFY(f.session.files().restoreBackupCommand().ok());
    QCOMPARE(f.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0 mine\n"));
    QVERIFY(!QFile::exists(f.session.appFiles().backupPath()));
    QVERIFY(!f.session.controls().state(ControlId::MenuItem1).enabled);
    QVERIFY(f.shell.allShown());
}

void TestLineCommands::restoreDefault_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestLineCommands::restoreDefault()
{
    QFETCH(bool, answer);
    const QByteArray hosts = "0.0.0.0 localhost\n0.0.0.0 a\n";
    Fixture f(hosts);
    f.shell.expectAsk(u"Press OK to Restore Microsofts original Hosts File"_qs, answer);
    QVERIFY(f.session.files().restoreDefaultHostsCommand().ok());
    if (answer) {
        QByteArray stock;
        // The expected file comes from the same list the program offers, so this checks that the
        // lines are written unchanged, each with a line feed, and not what they say.
        for (const auto& line : stockHostsLines())
            stock += QByteArray::fromStdString(std::string(line)) + "\n";
        QCOMPARE(f.file(), stock);
        QCOMPARE(f.session.document().localhostAddress(), std::string("127.0.0.1"));
    } else {
        QCOMPARE(f.file(), hosts);
        QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    }
    QVERIFY(f.shell.allShown());
}

// Needs no display: the main function creates a core application without a GUI, and the clipboard
// is a member of the test shell. The include below brings in the meta-object code, as the class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLineCommands)
#include "test_line_commands.moc"
