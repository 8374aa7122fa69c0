/*
 * Pins down the text form of the hosts table, both the bytes written for a row and the cells read
 * back from a line. A tab parts address from host; a cell that itself holds a tab is wrapped in
 * blanks and its own blanks are doubled. The writer and the line reader are first checked apart,
 * then roundTrip passes the writer's output to the table reader, and parsesTable covers line ends
 * and a NUL. The two directions are not exact opposites: a cell that begins with a blank but holds
 * no tab is written bare, and the reader would take that blank for a quote.
 */
#include "hosts/TableFormat.h"

#include <QTest>

using namespace trellowind;

class TestTableFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesRows_data();
    void writesRows();
    void parsesFields_data();
    void parsesFields();
    void roundTrip_data();
    void roundTrip();
    void parsesTable();
};

// Copies the bytes with their length, so a cell needs no terminator and the result outlives the
// view.
static QByteArray b(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

void TestTableFormat::writesRows_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("crLf");
    QTest::newRow("entry") << QByteArray("127.0.0.1") << QByteArray("localhost")
                           << QByteArray("127.0.0.1\tlocalhost\r\n") << true;
    QTest::newRow("comment") << QByteArray("#") << QByteArray("a comment")
                             << QByteArray("#\ta comment\r\n") << true;
    // With no address the tab is left out too, so the host starts the line. An empty host, by
    // contrast, keeps its tab, as the last row shows.
    QTest::newRow("empty address")
        << QByteArray() << QByteArray("#comment") << QByteArray("#comment\r\n") << true;
    QTest::newRow("empty row") << QByteArray() << QByteArray() << QByteArray("\r\n") << true;
    QTest::newRow("space without tab unchanged")
        << QByteArray("x") << QByteArray("a b") << QByteArray("x\ta b\r\n") << true;
    // Only the cell with the tab is quoted. "a\tb c" gets a blank at both ends and its inner blank
    // doubled, giving " a\tb  c ", while "x" stays bare.
    QTest::newRow("tab quotes the cell")
        << QByteArray("x") << QByteArray("a\tb c") << QByteArray("x\t a\tb  c \r\n") << true;
    // A leading blank calls for no quoting: these cells come from Toggle Comment ("# ") and
    // from whitelist rows without a localhost address (" ").
    QTest::newRow("address of one blank unchanged")
        << QByteArray(" ") << QByteArray("a.example") << QByteArray(" \ta.example\r\n") << true;
    QTest::newRow("leading blank in host unchanged")
        << QByteArray("#") << QByteArray(" a comment") << QByteArray("#\t a comment\r\n") << true;
    QTest::newRow("blank, quote-like run unchanged")
        << QByteArray(" a ") << QByteArray("  ") << QByteArray(" a \t  \r\n") << true;
    // A Linux file's rows end as its lines did.
    QTest::newRow("LF entry") << QByteArray("127.0.0.1") << QByteArray("localhost")
                              << QByteArray("127.0.0.1\tlocalhost\n") << false;
    QTest::newRow("LF empty row") << QByteArray() << QByteArray() << QByteArray("\n") << false;
    QTest::newRow("LF host alone")
        << QByteArray() << QByteArray("myhost") << QByteArray("myhost\n") << false;
    QTest::newRow("address without host")
        << QByteArray("x") << QByteArray() << QByteArray("x\t\n") << false;
}

void TestTableFormat::writesRows()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, line);
    QFETCH(bool, crLf);
    // Starts empty, so the comparison covers the whole output, line end included.
    std::string out;
    TableFormat::appendRow(out, address.toStdString(), host.toStdString(),
                           crLf ? LineEnd::CrLf : LineEnd::Lf);
    QCOMPARE(b(out), line);
}

void TestTableFormat::parsesFields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("fields");
    QTest::newRow("two") << QByteArray("a\tb") << QByteArrayList{"a", "b"};
    QTest::newRow("empty line gives one field") << QByteArray() << QByteArrayList{""};
    // Tabs separate fields and do not end them: one tab gives two fields, two tabs give three.
    QTest::newRow("trailing tab gives empty last") << QByteArray("a\t") << QByteArrayList{"a", ""};
    QTest::newRow("single tab") << QByteArray("\t") << QByteArrayList{"", ""};
    QTest::newRow("three") << QByteArray("a\tb\tc") << QByteArrayList{"a", "b", "c"};
    // A blank at the start of a field opens a quote. Inside it a tab is text and a doubled blank
    // stands for one, so " a\tb  c " reads as "a\tb c"; the single blank at the end closes it.
    QTest::newRow("quoted tab") << QByteArray("x\t a\tb  c ") << QByteArrayList{"x", "a\tb c"};
    // A blank inside a cell opens no quote: what SaveTable wrote for the row ("a b", "c")
    // reads back as that row, not as one cell "a b<TAB>c".
    QTest::newRow("blank inside a field is text")
        << QByteArray("a b\tc") << QByteArrayList{"a b", "c"};
    // The blank after "ab" closes the quote, and "cd" is skipped.
    QTest::newRow("quoted, text after close dropped")
        << QByteArray(" ab cd") << QByteArrayList{"ab"};
    // When no closing blank comes, the last character is dropped as if it were one: " abc" gives
    // "ab", " a" gives an empty field, and a lone blank has nothing left to drop.
    QTest::newRow("unclosed loses last char") << QByteArray(" abc") << QByteArrayList{"ab"};
    QTest::newRow("unclosed one char is empty") << QByteArray(" a") << QByteArrayList{""};
    QTest::newRow("lone space is empty") << QByteArray(" ") << QByteArrayList{""};
    QTest::newRow("quoted empty") << QByteArray("  ") << QByteArrayList{""};
}

void TestTableFormat::parsesFields()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, fields);
    QByteArrayList got;
    for (const std::string& f : TableFormat::parseLine(line.toStdString()))
        got.append(QByteArray::fromStdString(f));
    QCOMPARE(got, fields);
}

void TestTableFormat::roundTrip_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("plain") << QByteArray("0.0.0.0") << QByteArray("ads.example # x");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The two blanks are written as four and must come back as two.
    QTest::newRow("tab in host") << QByteArray("0.0.0.0") << QByteArray("a\tb  c");
    // The quoted cell comes first here, so the tab after its closing blank has to split the line
    // again.
    QTest::newRow("tab in address") << QByteArray("a\tb") << QByteArray("h");
    // Not valid UTF-8: cells are bytes and pass through without decoding.
    QTest::newRow("high bytes") << QByteArray("\xff\xfe") << QByteArray("h\xe9llo");
    // Cells that begin with a blank are written unchanged and do not come back through this
    // reader (see writesRows); every load normalises such lines first.
    QTest::newRow("leading blank in a cell with a tab")
        << QByteArray("#") << QByteArray(" a\tcomment");
    // A blank inside a cell is text: the tab after it still ends the cell (found by fuzzing).
    QTest::newRow("blank inside the address") << QByteArray("\"a 27.\"\"b.0.\"") << QByteArray();
    QTest::newRow("blank inside an edited address") << QByteArray("a b") << QByteArray("host");
}

void TestTableFormat::roundTrip()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    std::string text;
    TableFormat::appendRow(text, address.toStdString(), host.toStdString(), LineEnd::CrLf);
    const HostTable table = TableFormat::parseTable(text);
    // The line end after the only row must not open a second, empty one.
    QCOMPARE(table.rowCount(), std::size_t(1));
    QCOMPARE(b(table.address(0)), address);
    QCOMPARE(b(table.host(0)), host);
}

void TestTableFormat::parsesTable()
{
    using namespace std::string_literals;
    // The s suffix keeps the text after the NUL in the string. CR LF, LF and a lone CR each end a
    // line, and reading stops at the NUL, so the rows are "a\tb", "only", a single tab, " x\ty  z
    // " and "after".
    const HostTable table = TableFormat::parseTable("a\tb\r\nonly\n\t\r x\ty  z \nafter\0nul"s);
    QCOMPARE(table.rowCount(), std::size_t(5));
    QCOMPARE(b(table.address(4)), QByteArray("after"));
    QCOMPARE(b(table.address(1)), QByteArray("only"));
    QCOMPARE(b(table.host(1)), QByteArray());
    QCOMPARE(b(table.address(2)), QByteArray());
    QCOMPARE(b(table.host(2)), QByteArray());
    // The line opens with a blank, so all of it is one quoted address and the host is empty.
    QCOMPARE(b(table.address(3)), QByteArray("x\ty z"));
    QCOMPARE(b(table.host(3)), QByteArray());
    // Empty text still gives one row, just as an empty line gives one field.
    QCOMPARE(TableFormat::parseTable(std::string()).rowCount(), std::size_t(1));
}

QTEST_APPLESS_MAIN(TestTableFormat)
#include "test_table_format.moc"
