// The lists' settings file and the checks on a new list's name and address.
#include "lists/ListSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;

// The tests of loading and saving work on real files, each in its own QTemporaryDir that is
// deleted with the test. The section parser, the address check and the name check are called
// directly on text in memory.
class TestListsSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void missingFileHoldsNoLists();
    void damagedSectionSkipped();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void address_data();
    void address();
    void newName_data();
    void newName();
};

void TestListsSettings::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf16(kListsFileName));
    // The first list fills each field with a real value; the second has the awkward ones: an =
    // inside the name, a line break in the result, an entry count of -1, an invalid date and null
    // strings.
    BlockList a{u"Ads"_qs,
                u"https://example.com/hosts"_qs,
                true,
                u"OK"_qs,
                1234,
                QDateTime(QDate(2026, 12, 1), QTime(8, 30), Qt::UTC),
                u"3 invalid names"_qs,
                u"only 4% of its lines are names: is this a blocklist?"_qs};
    BlockList b{u"Tracking = spies"_qs,
                u"http://example.org/list.gz"_qs,
                false,
                u"Failed: line one\nline two"_qs,
                -1,
                QDateTime(),
                QString(),
                QString()};
    QVERIFY(saveLists({a, b}, path).ok());
    const Result<std::vector<BlockList>> read = loadLists(path);
    QVERIFY(read.ok());
    // The order must survive as well, since the lists are told apart by position below.
    QCOMPARE(read->size(), std::size_t(2));
    const BlockList& ra = read->at(0);
    QCOMPARE(ra.name, a.name);
    QCOMPARE(ra.address, a.address);
    QCOMPARE(ra.enabled, true);
    QCOMPARE(ra.lastResult, a.lastResult);
    QCOMPARE(ra.entryCount, 1234);
    QCOMPARE(ra.lastUpdated, a.lastUpdated);
    // A 304 answers from the copy unread: its counts come from here.
    QCOMPARE(ra.skipped, a.skipped);
    QCOMPARE(ra.note, a.note);
    const BlockList& rb = read->at(1);
    QCOMPARE(rb.name, b.name);
    QCOMPARE(rb.enabled, false);
    QCOMPARE(rb.lastResult, u"Failed: line one line two"_qs); // the INI file holds one line
    QCOMPARE(rb.entryCount, -1);
    QVERIFY(!rb.lastUpdated.isValid());
    QVERIFY(rb.skipped.isEmpty());

    // Removing a list leaves no section of it behind.
    QVERIFY(saveLists({b}, path).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("[List2]"));
}

void TestListsSettings::missingFileHoldsNoLists()
{
    QTemporaryDir dir;
    // A missing file is a success with an empty vector, unlike a file that is there but damaged,
    // which is an error.
    const Result<std::vector<BlockList>> read = loadLists(dir.filePath(u"none.ini"_qs));
    QVERIFY(read.ok());
    QVERIFY(read->empty());
}

void TestListsSettings::damagedSectionSkipped()
{
    // Count promises three lists but [List2] is absent, and [List3] has an entry count that is no
    // number. The gap is passed over, so C moves up to index 1, and its bad count becomes -1
    // without costing the list itself.
    const IniFile ini = IniFile::parse(u"[Lists]\nCount=3\n[List1]\nName=A\nAddress=https://a\n"
                                       u"[List3]\nName=C\nAddress=https://c\nEntries=x\n"_qs);
    const std::vector<BlockList> lists = listsFromIni(ini);
    QCOMPARE(lists.size(), std::size_t(2));
    QCOMPARE(lists[0].name, u"A"_qs);
    QCOMPARE(lists[1].name, u"C"_qs);
    QCOMPARE(lists[1].entryCount, -1);
}

void TestListsSettings::damagedFileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("garbage") << QByteArray("\x89\x01garbage\xff\nmore = noise\n") << true;
    // A complete section is not enough: without Count the whole file is refused, where a missing
    // section under a valid Count is merely skipped.
    QTest::newRow("no Count") << QByteArray("[List1]\nName=A\nAddress=https://a\n") << true;
    QTest::newRow("Count not a number") << QByteArray("[Lists]\nCount=two\n") << true;
    QTest::newRow("Count below zero") << QByteArray("[Lists]\nCount=-1\n") << true;
    // An empty file and one with nothing but line breaks hold no lists; they do not count as
    // damaged.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blank lines") << QByteArray("\n \r\n") << false;
    QTest::newRow("no lists") << QByteArray("[Lists]\nCount=0\n") << false;
}

void TestListsSettings::damagedFileRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"lists.ini"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers, so that loadLists() sees all the bytes when it
    // opens the same path.
    file.close();
    const Result<std::vector<BlockList>> read = loadLists(file.fileName());
    QCOMPARE(!read.ok(), refused);
    if (refused)
        QVERIFY2(read.error().message.contains(u"damaged"_qs), qPrintable(read.error().message));
    else
        QVERIFY(read->empty());
}

void TestListsSettings::address_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored"); // empty: refused

    // An address without a scheme gets https, while a written http is kept. Blanks around the
    // address are dropped, and any other scheme or an empty host is refused.
    QTest::newRow("https by default")
        << u"example.com/hosts.txt"_qs << u"https://example.com/hosts.txt"_qs;
    QTest::newRow("http written out") << u" http://example.com/h "_qs << u"http://example.com/h"_qs;
    QTest::newRow("https kept") << u"https://a.b/c?d=e"_qs << u"https://a.b/c?d=e"_qs;
    QTest::newRow("ftp") << u"ftp://example.com/h"_qs << QString();
    QTest::newRow("file") << u"file:///etc/hosts"_qs << QString();
    QTest::newRow("empty") << u"  "_qs << QString();
    QTest::newRow("no host") << u"https:///path"_qs << QString();
}

void TestListsSettings::address()
{
    QFETCH(QString, input);
    QFETCH(QString, stored);
    const Result<QString> out = normalizeListAddress(input);
    if (stored.isEmpty()) {
        QVERIFY(!out.ok());
        QCOMPARE(out.error().kind, ErrorKind::Refused);
    } else {
        // The message may be evaluated even when the check holds, so error() is asked for only
        // when there is one.
        QVERIFY2(out.ok(), qPrintable(out.ok() ? QString() : out.error().message));
        QCOMPARE(*out, stored);
    }
}

void TestListsSettings::newName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("new") << u"Malware"_qs << true;
    // The list made in newName() is called "Ads", so this row needs both the trimming of blanks
    // and a comparison that ignores case to be refused.
    QTest::newRow("taken, other case") << u" ads "_qs << false;
    QTest::newRow("empty") << u" "_qs << false;
    QTest::newRow("two lines") << u"a\nb"_qs << false;
    // The columns of `lists` are TAB-separated: a TAB or another control character in a name
    // would shift them.
    QTest::newRow("tab inside") << u"My\tlist"_qs << false;
    QTest::newRow("escape") << u"My\x1b[31mlist"_qs << false;
    // DEL is 0x7f, above the printable ASCII characters, so a check for codes below 0x20 alone
    // would let it through.
    QTest::newRow("delete") << u"My\x7flist"_qs << false;
    // Letters outside ASCII and blanks between words are allowed; the refusals above concern
    // control characters, not everything unusual.
    QTest::newRow("accents and blanks") << u"Liste für Müll"_qs << true;
}

void TestListsSettings::newName()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    BlockList ads;
    ads.name = u"Ads"_qs;
    ads.address = u"https://a"_qs;
    const std::vector<BlockList> lists{ads};
    QCOMPARE(checkNewListName(lists, name).ok(), accepted);
}

QTEST_GUILESS_MAIN(TestListsSettings)
#include "test_lists_settings.moc"
