/*
 * Checks the sort that turns hosts text into a localhost line followed by sorted lines without
 * duplicates, first against results written by hand and then against slower, plainer ways of
 * getting the same answer. Qt Test runs each slot once for every row its _data partner adds. The
 * table and merge tests sort the same content twice, in place and as the text it stands for, and
 * compare the rendered bytes. These tests share one English collation, while the last two pairs
 * build one per locale to compare its fast path with the collator or to see that it is off.
 */
#include "edit/Collation.h"
#include "edit/SortAndMerge.h"
#include "hosts/BlockingAddress.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"

#include <QRandomGenerator>
#include <QTest>

using namespace trellowind;

class TestSortAndMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalises_data();
    void normalises();
    void emptyLocalhostAddressFallsBack();
    void reportsProgress();
    void largeInputMatchesPlainModel_data();
    void tableSortsAsItsTableFileText_data();
    void tableSortsAsItsTableFileText();
    void mergedPiecesSortAsTheirMergedText_data();
    void mergedPiecesSortAsTheirMergedText();
    void largeInputMatchesPlainModel();
    void fastPathMatchesCollator_data();
    void fastPathMatchesCollator();
    void tailoredLocalesUseTheCollator_data();
    void tailoredLocalesUseTheCollator();
};

// Ends each line with CRLF, the last one too, so an empty line in the result shows up as a bare
// CRLF in the expected bytes.
static QByteArray render(const SortedHosts& sorted)
{
    QByteArray out;
    for (const std::string& line : sorted.render())
        out += QByteArray::fromStdString(line) + "\r\n";
    return out;
}

// Built on the first call and kept to the end of the program. The fixed locale keeps the expected
// order the same whatever the machine's own locale is.
static const HostsCollation& english()
{
    static const HostsCollation collation(QLocale(u"en_US"_qs));
    return collation;
}

void TestSortAndMerge::normalises_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("localhost");
    QTest::addColumn<QByteArray>("written");
    // The localhost line heads each result. The blank line after it appears only when other lines
    // follow, which is why an empty file gives this line alone and the fuller cases add a CRLF
    // first.
    const QByteArray top = "127.0.0.1\tlocalhost\r\n";
    const QByteArray lh = "127.0.0.1";
    QTest::newRow("empty file") << QByteArray() << lh << top;
    // A localhost line under 20 characters is dropped. The first one here has 9 + 1 + 9 = 19; one
    // more blank makes 20 and keeps it, as a case below shows.
    QTest::newRow("short localhost lines dropped")
        << QByteArray("127.0.0.1\tlocalhost\n::1 localhost\n") << lh << top;
    // Eighteen characters: the length decides, not whether the address is a loopback one.
    QTest::newRow("short localhost line, any address")
        << QByteArray("10.0.0.1 localhost") << lh << top;
    // A loopback row is no blocking entry: it is kept as it was written.
    QTest::newRow("20 characters pass the localhost test")
        << QByteArray("127.0.0.1  localhost") << lh << top + "\r\n127.0.0.1  localhost\r\n";
    // Rows naming loopback hosts stay raw even on a blocking address, while a.example beside them
    // is re-addressed. The raw rows then sort first because their text still begins with 0.0.0.0.
    QTest::newRow("loopback rows keep their address")
        << QByteArray("0.0.0.0 localhost.localdomain\n0.0.0.0 ip6-allnodes\n0.0.0.0 a.example")
        << lh
        << top + "\r\n0.0.0.0 ip6-allnodes\r\n0.0.0.0 localhost.localdomain\r\n"
                 "127.0.0.1\ta.example\r\n";
    QTest::newRow("0.0.0.0 entry")
        << QByteArray("0.0.0.0 ads.example") << lh << top + "\r\n127.0.0.1\tads.example\r\n";
    // An entry is rebuilt as address, one tab and host, so the leading blanks, the run between the
    // fields and the blanks before the comment all go.
    QTest::newRow("spacing and trailing comment")
        << QByteArray("   127.0.0.1      ads.example   # tracker") << lh
        << top + "\r\n127.0.0.1\tads.example\r\n";
    QTest::newRow("comments and blank lines dropped")
        << QByteArray("#127.0.0.1 ads.example\n# any comment\n\n   \t\n") << lh << top;
    QTest::newRow("other address kept raw") << QByteArray("192.168.1.10 nas # my box") << lh
                                            << top + "\r\n192.168.1.10 nas # my box\r\n";
    // Both lines become the same entry apart from case. Entries count as added from the end of the
    // file, so the lower-case spelling comes first and is the one kept.
    QTest::newRow("entry nearer the end wins")
        << QByteArray("127.0.0.1 Ads.Example\n0.0.0.0 ads.example") << lh
        << top + "\r\n127.0.0.1\tads.example\r\n";
    // Duplicates are judged on the whole line, address included, so one host may stay on two
    // addresses.
    QTest::newRow("different addresses differ")
        << QByteArray("192.168.1.10 ads.example\n127.0.0.1 ads.example") << lh
        << top + "\r\n127.0.0.1\tads.example\r\n192.168.1.10 ads.example\r\n";
    // All the text after the address counts as the host, inner blanks included; the line is not
    // split into one entry per name.
    QTest::newRow("several hosts on a line") << QByteArray("127.0.0.1 a.example b.example") << lh
                                             << top + "\r\n127.0.0.1\ta.example b.example\r\n";
    QTest::newRow("order ignores case")
        << QByteArray("127.0.0.1 b.example\n127.0.0.1 A.example") << lh
        << top + "\r\n127.0.0.1\tA.example\r\n127.0.0.1\tb.example\r\n";
    // Raw lines count as added from the start, the reverse of entries, so here the first spelling
    // is kept.
    QTest::newRow("raw line nearer the start wins")
        << QByteArray("10.0.0.5 Nas\n10.0.0.5 nas") << lh << top + "\r\n10.0.0.5 Nas\r\n";
    // With ::1 as the localhost address, the first line is raw and the second is rewritten to the
    // same text apart from case. Entries count as added before raw lines, so the entry's spelling
    // stays.
    QTest::newRow("entry wins over an equal raw line")
        << QByteArray("::1\tX.example\n0.0.0.0 x.example") << QByteArray("::1")
        << QByteArray("::1\tlocalhost\r\n\r\n::1\tx.example\r\n");
    QTest::newRow("rewritten to the localhost address")
        << QByteArray("127.0.0.1 a.example\n0.0.0.0 b.example") << QByteArray("0.0.0.0")
        << QByteArray("0.0.0.0\tlocalhost\r\n\r\n0.0.0.0\ta.example\r\n0.0.0.0\tb.example\r\n");
    // Only an address field that is exactly a blocking address makes an entry; every other
    // line stays as it is, whatever addresses it holds.
    QTest::newRow("blocking address in the host field")
        << QByteArray("10.1.1.1 127.0.0.1 x") << lh << top + "\r\n10.1.1.1 127.0.0.1 x\r\n";
    QTest::newRow("longer address starting with 127.0.0.1")
        << QByteArray("127.0.0.10 dev.local") << lh << top + "\r\n127.0.0.10 dev.local\r\n";
    QTest::newRow("longer address ending in 0.0.0.0")
        << QByteArray("10.0.0.0 net.example") << lh << top + "\r\n10.0.0.0 net.example\r\n";
    QTest::newRow("address run on into the host")
        << QByteArray("127.0.0.1x.example") << lh << top + "\r\n127.0.0.1x.example\r\n";
    // Only the address field is replaced. The first line is an entry whose host keeps the address
    // inside it; the second has another address and stays raw.
    QTest::newRow("host name holding an address")
        << QByteArray("0.0.0.0 127.0.0.1.nip.io\n192.168.1.5 0.0.0.0.nip.io") << lh
        << top + "\r\n127.0.0.1\t127.0.0.1.nip.io\r\n192.168.1.5 0.0.0.0.nip.io\r\n";
    // The second line starts with a tab and has a vertical tab right after the address; neither
    // may become part of a field.
    QTest::newRow("tab and control byte separate the fields")
        << QByteArray("0.0.0.0\ta.example\n\t127.0.0.1\x0b b.example") << lh
        << top + "\r\n127.0.0.1\ta.example\r\n127.0.0.1\tb.example\r\n";
    // An entry without a host is kept as the address and its tab, with nothing after them.
    QTest::newRow("address alone") << QByteArray("0.0.0.0  ") << lh << top + "\r\n127.0.0.1\t\r\n";
    // The address field ends with the text itself here, so finding its end must not depend on a
    // following byte.
    QTest::newRow("address alone, no line break")
        << QByteArray("0.0.0.0") << lh << top + "\r\n127.0.0.1\t\r\n";
    // The comment sign ends the address field even with no blank before it.
    QTest::newRow("address before a comment")
        << QByteArray("0.0.0.0#x") << lh << top + "\r\n127.0.0.1\t\r\n";
    // The header of a widely used public blocklist: its IPv6 loopback rows are the person's own
    // and stay, apart from the short localhost lines that are always dropped.
    QTest::newRow("loopback rows of a blocklist header")
        << QByteArray("127.0.0.1 localhost\n127.0.1.1 myhost\n::1 localhost\n"
                      "fe80::1%lo0 localhost\n0.0.0.0 ads.example\n")
        << lh
        << top + "\r\n127.0.0.1\tads.example\r\n127.0.1.1 myhost\r\n"
                 "fe80::1%lo0 localhost\r\n";
    QTest::newRow("comment cut keeps what lies 500 bytes on")
        << QByteArray("#" + QByteArray(499, 'c') + " 0.0.0.0 z") << lh
        << top + "\r\n127.0.0.1\tz\r\n";
    QTest::newRow("raw line keeps its comment")
        << QByteArray("10.0.0.1 host # note") << lh << top + "\r\n10.0.0.1 host # note\r\n";
    // A lone CR ends a line and CRLF counts as one break, so this gives two entries and no blank
    // line between them.
    QTest::newRow("lone CR and CRLF") << QByteArray("0.0.0.0 b\r0.0.0.0 a\r\n") << lh
                                      << top + "\r\n127.0.0.1\ta\r\n127.0.0.1\tb\r\n";
    QTest::newRow("no final line break")
        << QByteArray("0.0.0.0 z\n0.0.0.0 y") << lh << top + "\r\n127.0.0.1\ty\r\n127.0.0.1\tz\r\n";
}

void TestSortAndMerge::normalises()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, localhost);
    QFETCH(QByteArray, written);
    // The localhost string is a temporary that ends with this statement, so the result must not
    // refer to it when it is rendered afterwards.
    const SortedHosts sorted =
        sortAndMergeText(std::string_view(file.constData(), std::size_t(file.size())),
                         localhost.toStdString(), english())
            .value();
    QCOMPARE(render(sorted), written);
}

void TestSortAndMerge::emptyLocalhostAddressFallsBack()
{
    const SortedHosts sorted = sortAndMergeText("0.0.0.0 a.example", "", english()).value();
    QCOMPARE(render(sorted), QByteArray("127.0.0.1\tlocalhost\r\n\r\n127.0.0.1\ta.example\r\n"));
}

void TestSortAndMerge::reportsProgress()
{
    std::size_t last = 0;
    std::size_t total = 0;
    (void)sortAndMergeText("a\nb\nc\n", "127.0.0.1", english(),
                           [&](std::size_t done, std::size_t all) {
                               // Leaves only the callback when it fails, but the failure is still
                               // recorded for the test.
                               QVERIFY(done >= last);
                               last = done;
                               total = all;
                           });
    // Progress counts lines, not bytes: the text has 6 bytes but must end at 3 of 3. If the
    // callback were never called, this would still be 0.
    QCOMPARE(last, std::size_t(3));
    QCOMPARE(total, std::size_t(3));
}

void TestSortAndMerge::largeInputMatchesPlainModel_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("localhost");
    QTest::newRow("one thread") << 2000 << QByteArray("127.0.0.1");
    QTest::newRow("two threads read and sort") << 150000 << QByteArray("127.0.0.1");
    // Raw lines that read exactly like rewritten entries.
    QTest::newRow("raw twins of entries") << 20000 << QByteArray("::1");
}

// Hosts that share long beginnings and differ only in case make the quick keys tie, so the
// sort has to fall back on the text; the result must be what a plain stable sort of the
// lines in the order they count as added gives.
void TestSortAndMerge::largeInputMatchesPlainModel()
{
    QFETCH(int, lines);
    QFETCH(QByteArray, localhost);
    const std::string prefix = localhost.toStdString() + '\t';
    // A fixed seed builds the same file on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QList<QByteArray> stems = {"ads.", "tracking.metrics.example-", "a", "",
                                     "cdn-1234567890.shared.prefix."};
    QByteArray file;
    std::vector<std::string> entries; // in file order; they count as added from the end
    std::vector<std::string> raw;
    for (int i = 0; i < lines; ++i) {
        // The small range of numbers makes hosts repeat: 2000 lines draw from 667 numbers and 5
        // stems, at most 3335 names before case is varied.
        QByteArray host = stems[int(random.bounded(stems.size()))] +
                          QByteArray::number(random.bounded(quint32(lines / 3 + 1))) + ".example";
        for (char& c : host) {
            if (random.bounded(4) == 0)
                c = char(QChar::toUpper(uchar(c)));
        }
        const quint32 kind = random.bounded(5u);
        // For ::1 about half of these lines read "::1", tab, host, just like a rewritten entry,
        // yet count as raw. For any other localhost address they all get a 192.168.0 address.
        if (kind == 0) {
            // Beside ::1, a line of the localhost address stays raw.
            QByteArray address = localhost + '\t';
            if (localhost != "::1" || random.bounded(2) == 0)
                address = "192.168.0." + QByteArray::number(random.bounded(3)) + ' ';
            const QByteArray line = address + host;
            file += line + '\n';
            raw.push_back(line.toStdString());
        } else if (kind == 2 && random.bounded(4) == 0) {
            // The comment cut joins the text on both sides of 500 bytes: the host is a
            // copy, not a view.
            file += "0.0.0.0 " + host + " #" + QByteArray(499, 'c') + " x\n";
            // The blank before the cut and the one after it both stay, hence two blanks before the
            // x.
            entries.push_back(prefix + host.toStdString() + "  x");
        } else if (kind == 2) {
            // A blocking address after the address field: the line stays as it is.
            const QByteArray line = host + " 0.0.0.0 x";
            file += line + '\n';
            raw.push_back(line.toStdString());
        } else {
            file += (kind == 1 ? "127.0.0.1\t" : "0.0.0.0 ") + host + '\n';
            entries.push_back(prefix + host.toStdString());
        }
    }
    // Puts the lines in the order they count as added: entries from the end of the file, then raw
    // lines from its start. The stable sort keeps that order among equal lines, so it decides
    // which spelling is kept.
    std::vector<std::string> model(entries.rbegin(), entries.rend());
    model.insert(model.end(), raw.begin(), raw.end());
    std::stable_sort(model.begin(), model.end(), [](const std::string& a, const std::string& b) {
        return english().compare(a, b) < 0;
    });
    // Keeps the first line of each equal run. Equality is the collation's, not the bytes', so
    // lines differing only in case collapse into one.
    model.erase(std::unique(model.begin(), model.end(),
                            [](const std::string& a, const std::string& b) {
                                return english().compare(a, b) == 0;
                            }),
                model.end());
    // Added only after sorting, so that the localhost line and the blank line stay on top.
    model.insert(model.begin(), {prefix + "localhost", ""});

    const SortedHosts sorted =
        sortAndMergeText(std::string_view(file.constData(), std::size_t(file.size())),
                         localhost.toStdString(), english())
            .value();
    const std::vector<std::string> written = sorted.render();
    // Comes before the loop because the loop indexes both lists by the model's size; a mismatch
    // returns here.
    QCOMPARE(written.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        // Stops at the first wrong line and names it, where comparing the whole lists would not
        // show what belongs there.
        if (written[i] != model[i])
            QFAIL(qPrintable(u"line %1: %2 where %3 belongs"_qs.arg(i).arg(
                QString::fromStdString(written[i]), QString::fromStdString(model[i]))));
    }
}

void TestSortAndMerge::tableSortsAsItsTableFileText_data()
{
    using Rows = QList<QPair<QByteArray, QByteArray>>;
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("localhost");
    QTest::addColumn<int>("editedRow"); // its Host cell set again, so it lies at the end

    const Rows mixed = {
        {"# hosts", ""},          {"127.0.0.1", "localhost"},        {"", ""},
        {"0.0.0.0", "b.example"}, {"127.0.0.1", "A.example # note"}, {"10.0.0.5", "nas.home"},
        {"0.0.0.0", "a.example"}, {"#0.0.0.0", "c.example"},         {"0.0.0.0", ""},
        {"b.example", ""}};
    QTest::newRow("entries, comments, blanks") << mixed << QByteArray("127.0.0.1") << -1;
    QTest::newRow("an edited row") << mixed << QByteArray("0.0.0.0") << 3;
    // The table file form quotes a cell holding a tab; that quoted line is what is sorted.
    QTest::newRow("a tab in a cell")
        << Rows{{"0.0.0.0", "a\tb.example"}, {"1.2.3.4", "x"}, {"a\tb", "0.0.0.0 y"}}
        << QByteArray("127.0.0.1") << -1;
    // The host joined across a long comment is written over its own row.
    QTest::newRow("a long comment")
        << Rows{{"0.0.0.0", "b.example #" + QByteArray(600, 'c') + " tail"},
                {"127.0.0.1", "a.example"},
                {"0.0.0.0", "B.example #" + QByteArray(498, 'c') + " tail"}}
        << QByteArray("127.0.0.1") << -1;
    QTest::newRow("a cell starting with a blank")
        << Rows{{"0.0.0.0", " lead.example"}, {" 1.2.3.4", "x"}} << QByteArray("127.0.0.1") << -1;
    // A line break a cell should never hold splits the form's line in two.
    QTest::newRow("a line break in a cell")
        << Rows{{"0.0.0.0", "a.example\r0.0.0.0 z.example"}, {"1.2.3.4", "x\ny"}}
        << QByteArray("127.0.0.1") << -1;
    // The length is given because the literal alone would stop at the NUL. The row after it shows
    // whether both ways of sorting end at the same point.
    QTest::newRow("a NUL in a cell ends the text")
        << Rows{{"0.0.0.0", "b.example"}, {"1.2.3.4", QByteArray("x\0y", 3)}, {"0.0.0.0", "a"}}
        << QByteArray("127.0.0.1") << -1;

    // Enough rows for two reading threads, with ties on the quick keys.
    Rows large;
    QRandomGenerator random(11);
    for (int i = 0; i < 150000; ++i) {
        // All hosts share their first 25 characters, and 150000 rows over 50000 numbers give about
        // three rows each, some differing only in case.
        const QByteArray host = "tracking.metrics.example-" +
                                QByteArray::number(random.bounded(50000u)) +
                                (random.bounded(3) == 0 ? ".EXAMPLE" : ".example");
        const quint32 kind = random.bounded(4u);
        large.append({kind == 0 ? "0.0.0.0" : kind == 1 ? "127.0.0.1" : "192.168.0.1", host});
    }
    QTest::newRow("large") << large << QByteArray("127.0.0.1") << 7;
}

void TestSortAndMerge::tableSortsAsItsTableFileText()
{
    using Rows = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(Rows, rows);
    QFETCH(QByteArray, localhost);
    QFETCH(int, editedRow);
    // Passes the size along so that a NUL inside a cell does not cut it short.
    const auto sv = [](const QByteArray& b) {
        return std::string_view(b.constData(), std::size_t(b.size()));
    };
    HostTable table;
    // The first pair goes to row 0 and the rest are appended after it, so that editedRow means the
    // same row in the list and in the table.
    table.setRow(0, sv(rows.constFirst().first), sv(rows.constFirst().second));
    for (qsizetype i = 1; i < rows.size(); ++i)
        table.appendRow(sv(rows[i].first), sv(rows[i].second));
    if (editedRow >= 0)
        table.setCell(std::size_t(editedRow), Column::Host, "edited.example");

    // Must be built before the table is moved into the sort further down, as its rows can't be
    // relied on after that. The line end is fixed to CRLF, and a cell holding a break simply
    // yields more lines here.
    std::string text;
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        TableFormat::appendRow(text, table.address(r), table.host(r), LineEnd::CrLf);
    const SortedHosts fromText = sortAndMergeText(text, sv(localhost), english()).value();
    // The table is handed over, so the result has to keep alive whatever bytes of it the sorted
    // lines still use.
    const SortedHosts fromTable =
        sortAndMergeTable(std::move(table), sv(localhost), english()).value();
    QCOMPARE(render(fromTable), render(fromText));
}

void TestSortAndMerge::mergedPiecesSortAsTheirMergedText_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("localhost");
    // 19 bytes before the merge writes 127.0.0.1 in 0.0.0.0's place, 21 after: kept.
    QTest::newRow("short localhost lines grow past the limit")
        << QByteArray("0.0.0.0 localhost.x\n127.0.0.1 localhost\n")
        << QByteArray("0.0.0.0 LOCALHOST.y\r\n0.0.0.0 localhos\n") << QByteArray("127.0.0.1");
    QTest::newRow("and shrink below it")
        << QByteArray("127.0.0.1 localhost.a\n127.0.0.1 localhost.ab")
        << QByteArray("127.0.0.1  localhost\n1.2.3.4 x") << QByteArray("0.0.0.0");
    QTest::newRow("the address in a comment")
        << QByteArray("#0.0.0.0 localhost\n0.0.0.0 #localhost\n")
        << QByteArray("0.0.0.0 a # localhost\n 0.0.0.0\tlocalhost.b") << QByteArray("127.0.0.1");
    // The two texts lie side by side in one buffer with no break between them, so the end of the
    // first piece must end its line; otherwise localhost.c would run on into the next address.
    QTest::newRow("no last line break, lone CRs")
        << QByteArray("0.0.0.0 b.example\r0.0.0.0 localhost.c") << QByteArray("0.0.0.0 a.example")
        << QByteArray("127.0.0.1");
    QTest::newRow("no blocking localhost")
        << QByteArray("0.0.0.0 localhost.x") << QByteArray("127.0.0.1 localhost") << QByteArray();
}

// A merge sorts the hosts text and the chosen text where they lie, without re-addressing
// them first: the result must be that of the text the re-addressing would have written.
void TestSortAndMerge::mergedPiecesSortAsTheirMergedText()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, localhost);
    const std::string_view address(localhost.constData(), std::size_t(localhost.size()));
    const std::string_view other = otherBlockingAddress(address);
    std::string merged;
    for (const QByteArray& text : {hosts, chosen}) {
        LineSplitter splitter(std::string_view(text.constData(), std::size_t(text.size())));
        std::string_view line;
        while (splitter.next(line)) {
            // Looks only before the comment sign, so an address inside a comment is left alone.
            // The field must be a view into the line, since its offset is worked out below by
            // subtracting pointers.
            const std::string_view field = blockingEntryAddress(line.substr(0, line.find('#')));
            // An empty other address means nothing is replaced; without the first test an empty
            // field would compare equal to it.
            if (!other.empty() && field == other) {
                merged.append(line.substr(0, std::size_t(field.data() - line.data())));
                merged.append(address);
                line.remove_prefix(std::size_t(field.data() - line.data()) + field.size());
            }
            // Every line gets a break, even a last one that had none, so the hosts text and the
            // chosen text can't run together.
            merged.append(line).append("\r\n");
        }
    }
    const SortedHosts expected = sortAndMergeText(merged, address, english()).value();

    const QByteArray both = hosts + chosen;
    ByteBuffer owned(both.begin(), both.end());
    // Taken before the buffer is moved into the call. The pieces are views of its bytes, so the
    // move must leave the storage where it is.
    const std::string_view all = view(owned);
    const SortedHosts pieces = sortAndMergePieces(std::move(owned),
                                                  {all.substr(0, std::size_t(hosts.size())),
                                                   all.substr(std::size_t(hosts.size()))},
                                                  address, other, english())
                                   .value();
    QCOMPARE(render(pieces), render(expected));

    // The chosen text read only once the hosts lines are, into the room their packing freed.
    ByteBuffer hostsOnly(hosts.begin(), hosts.end());
    // Room for both texts is set aside up front: if the buffer had to grow when the chosen text is
    // added, it would move and leave the views of the hosts lines dangling.
    hostsOnly.reserve(std::size_t(both.size()));
    const std::string_view hostsText = view(hostsOnly);
    const MoreText more = [&](ByteBuffer& text, std::size_t at) -> Result<std::string_view> {
        // Drops whatever lies past the given position, then adds the chosen text there and returns
        // a view of just that part.
        text.resize(at);
        append(text, std::string_view(chosen.constData(), std::size_t(chosen.size())));
        return view(text).substr(at);
    };
    const SortedHosts followed =
        sortAndMergePieces(std::move(hostsOnly), {hostsText}, address, other, english(), {}, more,
                           std::size_t(chosen.size()))
            .value();
    QCOMPARE(render(followed), render(expected));
}

void TestSortAndMerge::fastPathMatchesCollator_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "nl_NL", "sv_SE", "tr_TR", "ru_RU"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSortAndMerge::fastPathMatchesCollator()
{
    QFETCH(QString, locale);
    // The braces matter: with round brackets this would declare a function taking a QLocale
    // instead of creating an object.
    const HostsCollation collation{QLocale(locale)};
    // With the fast path off, comparing the two calls would say nothing about it.
    if (!collation.fastPathEnabled())
        QSKIP("this locale joins ASCII characters; it always takes the collator");
    // The tab and the 95 printable ASCII characters make 96, so the loops below try 9216 ordered
    // pairs.
    std::string chars = "\t";
    for (char c = 0x20; c < 0x7f; ++c)
        chars.push_back(c);
    // Every pair of characters, as single characters and inside a common frame.
    for (char x : chars) {
        for (char y : chars) {
            const std::string a(1, x);
            const std::string b(1, y);
            // The results must be the same value, not just agree on which text comes first.
            QCOMPARE(collation.compare(a, b), collation.collatorCompare(a, b));
            // Inside a frame, more text follows the differing character, so the fast path must
            // also weigh an early difference against later characters as the collator does.
            const std::string fa = "0.0.0.0\tad" + a + "s.example";
            const std::string fb = "0.0.0.0\tad" + b + "s.example";
            QCOMPARE(collation.compare(fa, fb), collation.collatorCompare(fa, fb));
        }
    }
    // Mixed strings: host-like text, prefixes, case, and some bytes off the fast path.
    QRandomGenerator rng(4242);
    // The repeated letters, dots and dashes make case and punctuation ties likelier. The bytes at
    // the end are drawn one at a time, so they often form invalid UTF-8.
    const std::string alphabet = chars + "aAbB..--01\xc3\xa9\xe9\x01";
    for (int round = 0; round < 20000; ++round) {
        auto make = [&] {
            std::string s;
            const int n = int(rng.bounded(0, 12));
            for (int i = 0; i < n; ++i)
                s.push_back(alphabet[std::size_t(rng.bounded(int(alphabet.size())))]);
            return s;
        };
        const std::string a = make();
        // One time in four the second string extends the first, which tests prefixes, and equal
        // strings when nothing is added.
        const std::string b = rng.bounded(4) == 0 ? a + make() : make();
        // Shown as hex because the strings may hold control or invalid bytes that would not print.
        QVERIFY2(collation.compare(a, b) == collation.collatorCompare(a, b),
                 QByteArray(QByteArray::fromStdString(a).toHex() + ' ' +
                            QByteArray::fromStdString(b).toHex())
                     .constData());
    }
}

void TestSortAndMerge::tailoredLocalesUseTheCollator_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // Danish reads "aa" as one letter after "z"; Czech sorts "ch" after "h".
    QTest::newRow("Danish") << u"da_DK"_qs << QByteArray("zz.example") << QByteArray("aa.example");
    QTest::newRow("Czech") << u"cs_CZ"_qs << QByteArray("hz.example") << QByteArray("ch.example");
}

void TestSortAndMerge::tailoredLocalesUseTheCollator()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    const HostsCollation collation{QLocale(locale)};
    // A pair of letters that sorts as one can't be weighed character by character, so the fast
    // path must be off.
    QVERIFY(!collation.fastPathEnabled());
    // In plain ASCII order each second host would come first, so this holds only if the locale's
    // own rules are used.
    QVERIFY(collation.compare(first.toStdString(), second.toStdString()) < 0);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSortAndMerge)
#include "test_sort_and_merge.moc"
