// Reading a blocklist's body: packing, format, name checks and what is skipped.
#include "lists/ListContent.h"
#include "lists/NameSet.h"
#include "support/ZipFixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;

Q_DECLARE_METATYPE(trellowind::ListFormat)
Q_DECLARE_METATYPE(trellowind::SkipReason)

namespace {

using test::gzip;

QByteArray zip(const QList<test::ZipMember>& members)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.zip"_qs);
    if (!test::writeZip(path, members))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray joined(const std::vector<std::string_view>& names)
{
    QByteArray out;
    for (const std::string_view name : names)
        out += QByteArray(name.data(), qsizetype(name.size())) + ' ';
    return out.trimmed();
}

} // namespace

class TestListsContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkName_data();
    void checkName();
    void parse_data();
    void parse();
    void packing_data();
    void packing();
    void refused_data();
    void refused();
    void gzipBoundedWhileUnpacking();
    void zipBoundedWhileUnpacking();
};

void TestListsContent::checkName_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("lowered"); // empty: skipped
    QTest::addColumn<int>("reason");

    QTest::newRow("plain") << QByteArray("ads.example.com") << QByteArray("ads.example.com") << -1;
    QTest::newRow("lowered") << QByteArray("Ads.EXAMPLE.com") << QByteArray("ads.example.com")
                             << -1;
    QTest::newRow("trailing dot") << QByteArray("example.com.") << QByteArray("example.com") << -1;
    QTest::newRow("underscore") << QByteArray("_dmarc.x.org") << QByteArray("_dmarc.x.org") << -1;
    QTest::newRow("ipv4") << QByteArray("10.0.0.1") << QByteArray() << int(SkipReason::Address);
    QTest::newRow("ipv6") << QByteArray("fe80::1") << QByteArray() << int(SkipReason::Address);
    QTest::newRow("zeros") << QByteArray("0.0.0.0") << QByteArray() << int(SkipReason::Address);
    QTest::newRow("localhost") << QByteArray("LocalHost") << QByteArray()
                               << int(SkipReason::Reserved);
    QTest::newRow("broadcasthost")
        << QByteArray("broadcasthost") << QByteArray() << int(SkipReason::Reserved);
    QTest::newRow("empty label") << QByteArray("a..b") << QByteArray()
                                 << int(SkipReason::InvalidName);
    QTest::newRow("leading hyphen")
        << QByteArray("-a.com") << QByteArray() << int(SkipReason::InvalidName);
    QTest::newRow("trailing hyphen")
        << QByteArray("a-.com") << QByteArray() << int(SkipReason::InvalidName);
    QTest::newRow("slash") << QByteArray("a.com/path") << QByteArray()
                           << int(SkipReason::InvalidName);
    QTest::newRow("non-ascii") << QByteArray("b\xc3\xbc"
                                             "cher.de")
                               << QByteArray() << int(SkipReason::InvalidName);
    QTest::newRow("label 63") << QByteArray(63, 'a') + ".com" << QByteArray(63, 'a') + ".com" << -1;
    QTest::newRow("label 64") << QByteArray(64, 'a') + ".com" << QByteArray()
                              << int(SkipReason::InvalidName);
    QByteArray long253 = QByteArray(61, 'a');
    while (long253.size() < 253)
        long253 = QByteArray(61, 'a') + '.' + long253.left(253 - 62);
    QTest::newRow("253 bytes") << long253 << long253 << -1;
    QTest::newRow("254 bytes") << long253 + 'a' << QByteArray() << int(SkipReason::InvalidName);
}

void TestListsContent::checkName()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, lowered);
    QFETCH(int, reason);
    std::string out;
    const auto skip = checkListName(raw.toStdString(), out);
    if (reason < 0) {
        QVERIFY2(!skip, raw.constData());
        QCOMPARE(QByteArray::fromStdString(out), lowered);
    } else {
        QVERIFY2(skip.has_value(), raw.constData());
        QCOMPARE(int(*skip), reason);
    }
}

void TestListsContent::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ListFormat>("format");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QString>("skipped");

    QTest::newRow("hosts, several names and comments")
        << QByteArray("# a list\n127.0.0.1 localhost\n0.0.0.0 a.com b.com # two\r\n"
                      "127.0.0.1\tC.com\n\n::1 ip6-localhost\n:: d.com\n")
        << ListFormat::Hosts << QByteArray("a.com b.com c.com d.com") << u"2 reserved names"_qs;
    QTest::newRow("hosts, another address and a bad name")
        << QByteArray("0.0.0.0 a.com\n192.168.1.1 router.lan\n0.0.0.0 bad_name!\n0.0.0.0 b.com\n")
        << ListFormat::Hosts << QByteArray("a.com b.com")
        << u"1 invalid name, 1 line with another address"_qs;
    QTest::newRow("plain") << QByteArray("# plain\na.com\nB.com # comment\n\n10.1.1.1\ntwo words\n")
                           << ListFormat::Plain << QByteArray("a.com b.com")
                           << u"1 invalid name, 1 address in place of a name"_qs;
    QTest::newRow("adblock")
        << QByteArray("[Adblock Plus 2.0]\n! comment\n||a.com^\n||B.com^\n||c.com^$third-party\n"
                      "@@||d.com^\n##.banner\n||e.com/path^\n|http://f.com|\n")
        << ListFormat::Adblock << QByteArray("a.com b.com") << u"5 other adblock rules"_qs;
    QTest::newRow("byte order mark, hosts")
        << QByteArray("\xEF\xBB\xBF"
                      "0.0.0.0 a.com\n0.0.0.0 b.com\n")
        << ListFormat::Hosts << QByteArray("a.com b.com") << QString();
    QTest::newRow("byte order mark, plain")
        << QByteArray("\xEF\xBB\xBF"
                      "a.com\r\nb.com\r\n")
        << ListFormat::Plain << QByteArray("a.com b.com") << QString();
    QTest::newRow("byte order mark, gzip")
        << gzip("\xEF\xBB\xBF"
                "||a.com^\n||b.com^\n")
        << ListFormat::Adblock << QByteArray("a.com b.com") << QString();
    QTest::newRow("repeats are kept for the block to merge")
        << QByteArray("a.com\na.com\n") << ListFormat::Plain << QByteArray("a.com a.com")
        << QString();
}

void TestListsContent::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(ListFormat, format);
    QFETCH(QByteArray, names);
    QFETCH(QString, skipped);
    const Result<ParsedList> list = readList(text);
    QVERIFY2(list.ok(), qPrintable(list.ok() ? QString() : list.error().message));
    QCOMPARE(list->format, format);
    QCOMPARE(joined(list->names), names);
    QCOMPARE(list->skipped.describe(), skipped);

    // The update reads through readListInto: the same names and counts.
    NameSet set;
    const Result<ListSummary> lean = readListInto(text, set);
    QVERIFY2(lean.ok(), qPrintable(lean.ok() ? QString() : lean.error().message));
    QCOMPARE(lean->format, format);
    QCOMPARE(lean->names, qint64(list->names.size()));
    QCOMPARE(lean->skipped.describe(), skipped);
}

void TestListsContent::packing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("packing");

    const QByteArray text("0.0.0.0 a.com\n0.0.0.0 b.com\n");
    QTest::newRow("plain") << text << int(ListPacking::Plain);
    QTest::newRow("gzip") << gzip(text) << int(ListPacking::Gzip);
    QTest::newRow("gzip, two members")
        << gzip("0.0.0.0 a.com\n") + gzip("0.0.0.0 b.com\n") << int(ListPacking::Gzip);
    QTest::newRow("zip, one member")
        << zip({{"lists/anything.txt", text}}) << int(ListPacking::Zip);
    QTest::newRow("zip, hosts among others")
        << zip({{"readme.md", "# read me\nnot.a.list\n"}, {"x/HOSTS.txt", text}})
        << int(ListPacking::Zip);
}

void TestListsContent::packing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, packing);
    QVERIFY(!body.isEmpty());
    const Result<ParsedList> list = readList(body);
    QVERIFY2(list.ok(), qPrintable(list.ok() ? QString() : list.error().message));
    QCOMPARE(int(list->packing), packing);
    QCOMPARE(joined(list->names), QByteArray("a.com b.com"));
}

void TestListsContent::refused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray() << u"The list is empty"_qs;
    QTest::newRow("blank") << QByteArray(" \n\r\n") << u"The list is empty"_qs;
    QTest::newRow("comments only")
        << QByteArray("# nothing\n# here\n") << u"The list holds no entries, only comments"_qs;
    QTest::newRow("web page")
        << QByteArray("\xEF\xBB\xBF  <!DOCTYPE html><html>a.com</html>")
        << u"The list is a web page, not a list of names: check its address"_qs;
    QTest::newRow("binary") << QByteArray("a.com\n\0\x01\x02", 9)
                            << u"The list is binary data, not a list of names"_qs;
    QTest::newRow("all invalid") << QByteArray("0.0.0.0 -bad\n0.0.0.0 localhost\n")
                                 << u"No entry of the list is a valid name: 1 invalid name, 1 "
                                    u"reserved name skipped"_qs;
    QTest::newRow("damaged gzip") << gzip("0.0.0.0 a.com\n").left(12)
                                  << u"The list's gzip data is damaged or cut short"_qs;
    QTest::newRow("zip without a list")
        << zip({{"a.txt", "a.com\n"}, {"b.txt", "b.com\n"}})
        << u"The list's ZIP archive holds 2 files and none is named hosts or hosts.txt"_qs;
    QByteArray cut = zip({{"hosts", QByteArray(64 << 10, 'a')}});
    cut.chop(cut.size() / 2);
    QTest::newRow("zip cut short")
        << cut << u"Cannot open the list's ZIP archive: Not a zip archive"_qs;
}

void TestListsContent::refused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const Result<ParsedList> list = readList(body);
    QVERIFY(!list.ok());
    QCOMPARE(list.error().message, message);
}

void TestListsContent::gzipBoundedWhileUnpacking()
{
    // A small download that unpacks to far more than it may.
    const QByteArray bomb = gzip(QByteArray(4 << 20, 'a'));
    QVERIFY(bomb.size() < 64 << 10);
    ExtractLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    const Result<QByteArray> out = unpackList(bomb, nullptr, limits);
    QVERIFY(!out.ok());
    QCOMPARE(out.error().message, u"The list unpacks to more than 1048576 bytes"_qs);
}

void TestListsContent::zipBoundedWhileUnpacking()
{
    const QByteArray bomb = zip({{"hosts", QByteArray(4 << 20, 'a')}});
    QVERIFY(!bomb.isEmpty());
    ExtractLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    const Result<ParsedList> list = readList(bomb, limits);
    QVERIFY(!list.ok());
    QVERIFY2(list.error().message.contains(u"unpacks to more than 1048576 bytes"_qs),
             qPrintable(list.error().message));
    QCOMPARE(list.error().message, u"The list's ZIP archive unpacks to more than 1048576 bytes"_qs);
}

QTEST_GUILESS_MAIN(TestListsContent)
#include "test_lists_content.moc"
