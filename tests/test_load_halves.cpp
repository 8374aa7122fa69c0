// A large file is loaded by two threads, each from its own half. Whatever lies at the place
// where the halves meet, the load must give what reading the lines one by one gives: the same
// rows, the same temporary file, the same localhost address and the same report of what was
// left out.

#include "hosts/BlockingAddress.h"
#include "hosts/HostsLoader.h"
#include "hosts/Text.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// What the load gives, worked out one line at a time from the start of the file.
struct Expected
{
    QByteArray rows; // "address|host" per row, one per line
    QByteArray temp;
    std::string localhost;
    UnkeptText unkept;
};

Expected readLineByLine(const QByteArray& file)
{
    Expected expected;
    std::string text(untilNul(std::string_view(file.constData(), std::size_t(file.size()))));
    if (text.size() < std::size_t(file.size()) &&
        QByteArray(file.constData() + text.size(), file.size() - qsizetype(text.size()))
                .count('\0') != file.size() - qsizetype(text.size())) {
        const bool startsLine = text.empty() || text.back() == '\n' || text.back() == '\r';
        expected.unkept.nulLine = countLines(text) + (startsLine ? 1 : 0);
        expected.unkept.bytesFromNul = std::size_t(file.size()) - text.size();
    }
    tabsToBlanks(text.data(), text.size());
    if (text.empty())
        text = " ";
    LineSplitter splitter(text);
    std::string_view line;
    BlockingAddressTally tally;
    for (std::size_t i = 0; splitter.next(line); ++i) {
        const SplitLine cells = splitHostsLine(trimmed(line));
        if (cells.cut && expected.unkept.cutLines++ == 0)
            expected.unkept.firstCutLine = i + 1;
        tally.add(cells.address, cells.host);
        const QByteArray address(cells.address.data(), qsizetype(cells.address.size()));
        const QByteArray host(cells.host.data(), qsizetype(cells.host.size()));
        expected.rows += address + '|' + host + '\n';
        expected.temp += address + '\t' + host + "\r\n";
    }
    expected.localhost = tally.blockingAddress();
    return expected;
}

// Blocklist lines of about `bytes` bytes in all, each ending in LF.
QByteArray blocklist(qsizetype bytes, int seed)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "0.0.0.0 ads" + QByteArray::number(seed * 1000000 + i) + ".tracker.example\n";
    return out;
}

// A file of a little over a megabyte, enough for two threads, in which byte `at` of `middle`
// lands exactly on the middle of the file, where the second half is looked for.
QByteArray withMiddle(const QByteArray& first, const QByteArray& middle, qsizetype at,
                      const QByteArray& second)
{
    const QByteArray back = second + blocklist(640 << 10, 2);
    const QByteArray front = blocklist(512 << 10, 1) + first;
    // front + pad + at == (front + pad + middle + back) / 2
    const qsizetype pad = middle.size() + back.size() - 2 * at - front.size();
    Q_ASSERT(pad >= 3);
    // Short comment lines: a long one would be a cut line of its own.
    QByteArray padLine = pad % 2 ? "#x\n" : "";
    while (padLine.size() < pad)
        padLine += "#\n";
    const QByteArray file = padLine + front + middle + back;
    Q_ASSERT((file.size() / 2) == padLine.size() + front.size() + at);
    return file;
}

} // namespace

class TestLoadHalves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsLineByLine_data();
    void sameAsLineByLine();

private:
    QTemporaryDir m_dir;
};

void TestLoadHalves::sameAsLineByLine_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray crlf = "0.0.0.0 crlf.example\r\n";
    const QByteArray huge(2 << 20, 'h');
    QTest::newRow("LF at the middle") << withMiddle({}, "0.0.0.0 mid.example\n", 19, {});
    QTest::newRow("CR at the middle, LF after") << withMiddle({}, crlf, crlf.indexOf('\r'), {});
    QTest::newRow("LF of a CR LF at the middle") << withMiddle({}, crlf, crlf.indexOf('\n'), {});
    QTest::newRow("lone CRs at the middle") << withMiddle({}, "a b\rc d\r\re f\r\n", 3, {});
    QTest::newRow("blank lines at the middle") << withMiddle({}, "\n\n \t \n\r\n\n", 2, {});
    QTest::newRow("Host line across the middle")
        << withMiddle({}, "0.0.0.0 " + huge + "\n", huge.size() / 2, {});
    QTest::newRow("Address across the middle")
        << withMiddle({}, huge + " host.example\n", huge.size() / 2, {});
    QTest::newRow("line without blank across the middle")
        << withMiddle({}, "\t" + huge + "\n", huge.size() / 2, {});
    QTest::newRow("only CRs after the middle")
        << blocklist(512 << 10, 1) + blocklist(640 << 10, 2).replace('\n', '\r');
    QTest::newRow("localhost in both halves")
        << withMiddle("127.0.0.1 localhost\n", "\n", 0, "0.0.0.0\tLocalHost\n::1 localhost\n");
    QTest::newRow("localhost in the first half only")
        << withMiddle("127.0.0.1 localhost\n", "\n", 0, "::1 localhost\n# 0.0.0.0 localhost\n");
    QTest::newRow("localhost in the second half only")
        << withMiddle("::1 localhost\n", "\n", 0, "0.0.0.0 localhost\n");
    QTest::newRow("cut lines in both halves")
        << withMiddle("0.0.0.0 " + QByteArray(950, 'a') + "\n", "\n", 0,
                      "0.0.0.0 " + QByteArray(950, 'b') + "\n" + QByteArray(990, 'c') + "\n");
    QTest::newRow("cut line in the second half only")
        << withMiddle({}, "\n", 0, "0.0.0.0 x " + QByteArray(950, 'b') + "\n");
    QTest::newRow("NUL in the second half") << withMiddle(
        {}, "\n", 0, "0.0.0.0 before.nul\n" + QByteArray(1, '\0') + " after.nul\n0.0.0.0 more\n");
    QTest::newRow("NULs only at the end") << blocklist(1200 << 10, 1) + QByteArray(64, '\0');
    QTest::newRow("last line a Host without a break")
        << blocklist(1200 << 10, 1) + "0.0.0.0 a.example\nlonely.example";
    QTest::newRow("last line an Address and Host without a break")
        << blocklist(1200 << 10, 1) + "0.0.0.0 last.example";
    QTest::newRow("tabs and blanks around the cells")
        << withMiddle("\t0.0.0.0\t\ttab.example\t\n", " x \n", 1, "  0.0.0.0   \t y  \r\n");
}

void TestLoadHalves::sameAsLineByLine()
{
    QFETCH(QByteArray, file);
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    const QString temp = m_dir.filePath(u"Trellowind.tmp"_qs);
    writeBytes(hosts, file);
    ScriptedShell shell;
    HostsFacts facts;
    facts.blockingAddress = "unchanged";
    std::string& localhost = facts.blockingAddress;
    UnkeptText unkept;
    const Result<HostTable> table =
        loadHostsFile(hosts, temp, statusBarProgress(shell), facts, &unkept);
    QVERIFY(table.ok());

    const Expected expected = readLineByLine(file);
    QByteArray rows;
    for (std::size_t i = 0; i < table->rowCount(); ++i) {
        rows += QByteArray(table->address(i).data(), qsizetype(table->address(i).size())) + '|' +
                QByteArray(table->host(i).data(), qsizetype(table->host(i).size())) + '\n';
    }
    QCOMPARE(rows.count('\n'), expected.rows.count('\n'));
    QVERIFY(rows == expected.rows);
    QVERIFY(readBytes(temp) == expected.temp);
    QCOMPARE(localhost, expected.localhost.empty() ? std::string("unchanged") : expected.localhost);
    QCOMPARE(unkept.nulLine, expected.unkept.nulLine);
    QCOMPARE(unkept.bytesFromNul, expected.unkept.bytesFromNul);
    QCOMPARE(unkept.cutLines, expected.unkept.cutLines);
    QCOMPARE(unkept.firstCutLine, expected.unkept.firstCutLine);
    // The status bar still hears of every line, up to the last.
    QCOMPARE(shell.statusPosition, qint64(expected.rows.count('\n')) - 1);
}

QTEST_GUILESS_MAIN(TestLoadHalves)
#include "test_load_halves.moc"
