/*
 * Checks how text is split into lines, counted, trimmed, cut at a NUL byte and decoded from UTF-8
 * or Latin-1. Qt Test runs each method that has a _data partner once per row of that partner's
 * table, and QFETCH picks the row's values by column name. The splitter and the counter are two
 * separate routines that must agree on what a line is, so the same text goes through both. LF, CR
 * LF and a lone CR each end a line, and a break at the very end starts no further one.
 */
#include "common/TextDecoding.h"
#include "hosts/Text.h"

#include <QRandomGenerator>
#include <QTest>

using namespace trellowind;

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLines_data();
    void splitsLines();
    void trims_data();
    void trims();
    void stopsAtNul();
    void loneCrFileIsNotRescanned();
    void randomTextsSplitAsByteByByte();
    void decodesUtf8ElseLatin1_data();
    void decodesUtf8ElseLatin1();
};

// Runs the splitter until next() returns false and joins the lines with a bar, so that one value
// shows both what the lines hold and where they end. No lines and one empty line both give an
// empty result, which is why the tests compare the count as well. The text itself must hold no
// bar.
static QByteArray joined(const QByteArray& text)
{
    // The view points into the caller's bytes, which therefore have to live until the loop is
    // done.
    const std::string_view view(text.constData(), std::size_t(text.size()));
    LineSplitter splitter(view);
    std::string_view line;
    QByteArrayList lines;
    while (splitter.next(line))
        lines.append(QByteArray(line.data(), qsizetype(line.size())));
    return lines.join('|');
}

void TestText::splitsLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QByteArray() << QByteArray() << 0;
    QTest::newRow("one without break") << QByteArray("a") << QByteArray("a") << 1;
    QTest::newRow("final LF adds no line") << QByteArray("a\n") << QByteArray("a") << 1;
    QTest::newRow("final CRLF adds no line") << QByteArray("a\r\n") << QByteArray("a") << 1;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QByteArray("a|b") << 2;
    QTest::newRow("lone CR") << QByteArray("a\rb\rc") << QByteArray("a|b|c") << 3;
    // The LF ends "a", the CR then ends an empty line, and "b" is the third: only CR followed by
    // LF pairs up.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a||b") << 3;
    QTest::newRow("mixed") << QByteArray("a\r\n\nb\rc\n") << QByteArray("a||b|c") << 4;
    // Three breaks end three empty lines, and three lines join with two bars.
    QTest::newRow("only breaks") << QByteArray("\n\n\n") << QByteArray("||") << 3;
    // The first CR has another CR after it and ends "a" alone; the second pairs with the LF to end
    // an empty line.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a||b") << 3;
    // More breaks than a byte can count, in every byte position of a block.
    QTest::newRow("5000 LFs") << QByteArray(5000, '\n') << QByteArray(4999, '|') << 5000;
    QTest::newRow("5000 lone CRs") << QByteArray(5000, '\r') << QByteArray(4999, '|') << 5000;
}

void TestText::splitsLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lines);
    QFETCH(int, count);
    QCOMPARE(joined(text), lines);
    QCOMPARE(countLines(std::string_view(text.constData(), std::size_t(text.size()))),
             std::size_t(count));
}

void TestText::trims_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("spaces") << QByteArray("  a b  ") << QByteArray("a b");
    // Trimming takes 0x01, 0x1F and the tab in front, and the space and 0x02 behind, but stops at
    // 0x7F, which counts as text.
    QTest::newRow("control characters")
        << QByteArray("\x01\x1f\ta\x7f\x02 ") << QByteArray("a\x7f");
    QTest::newRow("only blanks") << QByteArray(" \t\x01 ") << QByteArray();
    // Bytes above 127 are text, not blanks, whatever the sign of char.
    QTest::newRow("high bytes stay") << QByteArray("\xa0x\xff") << QByteArray("\xa0x\xff");
}

void TestText::trims()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const std::string_view t =
        trimmed(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(QByteArray(t.data(), qsizetype(t.size())), expected);
}

void TestText::stopsAtNul()
{
    // The length of 7 keeps the NUL and what follows it; without it the string would end at "b"
    // and nothing would be left to cut.
    const std::string text("a\nb\0c\nd", 7);
    QCOMPARE(untilNul(text), std::string_view("a\nb"));
    // An empty file is an empty view without data (the sanitizer build catches a null pointer
    // passed on to memchr).
    QCOMPARE(untilNul(std::string_view()), std::string_view());
}

void TestText::loneCrFileIsNotRescanned()
{
    // Old Mac line ends: 200,000 lines must split in linear time.
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "0.0.0.0 host.example\r";
    // The only LF stands near the end of some 4.2 million bytes, so a search for the next LF begun
    // afresh at each CR would cross nearly all of the rest 200,000 times.
    text += "\nlast";
    // Started once the text is built, so that only the counting is timed.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(countLines(text), std::size_t(200001)); // the last CR pairs with the LF
    QVERIFY2(timer.elapsed() < 2000, "splitting lone-CR text must not be quadratic");
}

// The splitter and the counter test many bytes at once; a plain byte loop is the reference.
// Breaks land on every position of a 16-byte block and runs of them cross block edges.
void TestText::randomTextsSplitAsByteByByte()
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(11);
    const char alphabet[] = {'\r', '\n', 'a', 'b'};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 79 bytes: the empty text comes up too, and the longest ones reach into a fifth
        // block.
        const int size = int(random.bounded(80));
        for (int i = 0; i < size; ++i)
            text += alphabet[random.bounded(4)];
        QByteArrayList expected;
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                line += text[i];
                continue;
            }
            expected.append(QByteArray::fromStdString(line));
            line.clear();
            // A CR takes the LF after it along, so the pair ends one line and not two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        // What follows the last break is a line only if it has bytes: "a\n" gives one line, "a\nb"
        // two.
        if (!line.empty())
            expected.append(QByteArray::fromStdString(line));
        const QByteArray bytes = QByteArray::fromStdString(text);
        QCOMPARE(joined(bytes), expected.join('|'));
        QCOMPARE(countLines(text), std::size_t(expected.size()));
    }
}

void TestText::decodesUtf8ElseLatin1_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keepMark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("a.example") << false << u"a.example"_qs << true;
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << false << u"caf\u00E9"_qs << true;
    QTest::newRow("Latin-1") << QByteArray("caf\xE9") << false << u"caf\u00E9"_qs << false;
    // The literal is in two parts because "a" is a hex digit and would otherwise be read as part
    // of the last escape.
    QTest::newRow("mark kept") << QByteArray("\xEF\xBB\xBF"
                                             "a")
                               << true << u"\uFEFFa"_qs << true;
    QTest::newRow("mark dropped") << QByteArray("\xEF\xBB\xBF"
                                                "a")
                                  << false << u"a"_qs << true;
    // Not UTF-8 though shaped like it: each byte stays one character.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80") << false << u"\u00ED\u00A0\u0080"_qs << false;
    // A two-byte form of U+0000, which UTF-8 allows only as a single byte.
    QTest::newRow("overlong") << QByteArray("\xC0\x80") << false << u"\u00C0\u0080"_qs << false;
    // The first byte announces three bytes, but only two are there.
    QTest::newRow("cut short") << QByteArray("\xE2\x82") << false << u"\u00E2\u0082"_qs << false;
}

void TestText::decodesUtf8ElseLatin1()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepMark);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    // Starts as the opposite of what is expected, so a call that leaves the flag alone fails the
    // last comparison.
    bool wasUtf8 = !utf8;
    QCOMPARE(
        decodeUtf8OrLatin1(bytes, keepMark ? ByteOrderMark::Keep : ByteOrderMark::Drop, &wasUtf8),
        text);
    QCOMPARE(wasUtf8, utf8);
}

QTEST_APPLESS_MAIN(TestText)
#include "test_text.moc"
