// Reading a blocklist's body: packing, format, name checks and what is skipped.
#include "lists/ListContent.h"
#include "lists/NameSet.h"
#include "support/ZipFixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;

// A type used in a data column must be known to Qt's meta-type system. The macro has to stand
// outside any namespace, hence the full names.
Q_DECLARE_METATYPE(trellowind::ListFormat)
Q_DECLARE_METATYPE(trellowind::SkipReason)

namespace {

using test::gzip;

// Gives an empty array if the archive cannot be written or read back, so a test should check for
// that before it blames the reader. `file` is declared after `dir` and so is closed before the
// directory is removed.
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

// Joins the names in their order with one blank between them, so a single comparison checks names,
// order and repeats.
QByteArray joined(const std::vector<std::string_view>& names)
{
    QByteArray out;
    for (const std::string_view name : names)
        out += QByteArray(name.data(), qsizetype(name.size())) + ' ';
    return out.trimmed();
}

// Each exception becomes name=rule, which shows the lowered name next to the rule as the list
// wrote it.
QByteArray joinedExceptions(const std::vector<ListException>& exceptions)
{
    QByteArray out;
    for (const ListException& exception : exceptions)
        out += QByteArray::fromStdString(exception.name) + '=' +
               QByteArray::fromStdString(exception.rule) + ' ';
    return out.trimmed();
}

// A filter list as EasyList and EasyPrivacy are written: `header`, then `otherRules` rules
// that block no whole name (page hiding, scriptlets, URL parts, narrowed options), then
// `tail`, where the name rules and exceptions come.
QByteArray filterList(const QByteArray& header, int otherRules, const QByteArray& tail)
{
    // The forms are used in turn, and %1 becomes the running number so that the rules differ. Most
    // contain a character no name can have; "-ad-300x250." does not, and is the one that counts as
    // an invalid name when a list is read as one name a line.
    static const char* const kinds[] = {"fedex.com##+js(set-constant, x, true)",
                                        "/ads/*",
                                        "||x%1.com^$third-party",
                                        "usaa.com#@#.ad-banner",
                                        "ncbi.nlm.nih.gov#?#div:has(> .ad)",
                                        "bitdefender.com#$#body { x: y }",
                                        "-ad-300x250.",
                                        "||cdn%1.net/pixel.gif",
                                        "@@||jetzt%1.de^$generichide",
                                        "1000logos.net##.sidebar"};
    QByteArray text = header;
    for (int i = 0; i < otherRules; ++i)
        text += QByteArray(kinds[i % 10]).replace("%1", QByteArray::number(i)) + '\n';
    return text + tail;
}

} // namespace

// Two readers are tested side by side: readList() returns the names themselves, and readListInto()
// adds them to a NameSet and returns counts. Wherever a test runs both, they must agree.
class TestListsContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkName_data();
    void checkName();
    void parse_data();
    void parse();
    void exceptions_data();
    void exceptions();
    void distinctNamesOfEachList();
    void listMarksWrapRound();
    void largeFilterListReadOnTwoThreads();
    void fewNames_data();
    void fewNames();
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
    // A reason of -1 means that the name is accepted; otherwise it is the SkipReason as a number.
    QTest::addColumn<int>("reason");

    QTest::newRow("plain") << QByteArray("ads.example.com") << QByteArray("ads.example.com") << -1;
    QTest::newRow("lowered") << QByteArray("Ads.EXAMPLE.com") << QByteArray("ads.example.com")
                             << -1;
    // The dot that marks a fully qualified name is dropped, so both spellings become the same
    // entry.
    QTest::newRow("trailing dot") << QByteArray("example.com.") << QByteArray("example.com") << -1;
    QTest::newRow("underscore") << QByteArray("_dmarc.x.org") << QByteArray("_dmarc.x.org") << -1;
    // Digits and dots would pass as labels of a name, so an address has to be recognised as such
    // to get its own reason.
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
    // The literal is split because a hex escape takes in all hex digits that follow: "\xbc"
    // directly before "cher" would swallow the c.
    QTest::newRow("non-ascii") << QByteArray("b\xc3\xbc"
                                             "cher.de")
                               << QByteArray() << int(SkipReason::InvalidName);
    // A label may have 63 bytes, and this row and the next stand on either side of that limit.
    QTest::newRow("label 63") << QByteArray(63, 'a') + ".com" << QByteArray(63, 'a') + ".com" << -1;
    QTest::newRow("label 64") << QByteArray(64, 'a') + ".com" << QByteArray()
                              << int(SkipReason::InvalidName);
    // Each pass puts a label of 61 and a dot in front of at most 191 bytes of the old value, so
    // the length goes 61, 123, 185, 247 and then 62 + 191 = 253. The last label ends up 5 bytes
    // long.
    QByteArray long253 = QByteArray(61, 'a');
    while (long253.size() < 253)
        long253 = QByteArray(61, 'a') + '.' + long253.left(253 - 62);
    QTest::newRow("253 bytes") << long253 << long253 << -1;
    // The added byte makes the last label 6 long, which is fine in itself, so the total length
    // alone causes the refusal.
    QTest::newRow("254 bytes") << long253 + 'a' << QByteArray() << int(SkipReason::InvalidName);
}

void TestListsContent::checkName()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, lowered);
    QFETCH(int, reason);
    std::string out;
    const auto skip = checkListName(raw.toStdString(), out);
    // The output string is compared just for accepted names; what it holds after a skip is left
    // open.
    if (reason < 0) {
        QVERIFY2(!skip, raw.constData());
        QCOMPARE(QByteArray::fromStdString(out), lowered);
    } else {
        QVERIFY2(skip.has_value(), raw.constData());
        QCOMPARE(int(*skip), reason);
    }
}

// Names are expected in the order of the list, lowered. The last column is the text that
// describe() makes of the skip counts, and it is empty if nothing was skipped.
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
    // "two words" counts as one invalid name, not as two names.
    QTest::newRow("plain") << QByteArray("# plain\na.com\nB.com # comment\n\n10.1.1.1\ntwo words\n")
                           << ListFormat::Plain << QByteArray("a.com b.com")
                           << u"1 invalid name, 1 address in place of a name"_qs;
    // Five lines after ||B.com^ block no whole name, yet the count is 4: @@||d.com^ lifts a whole
    // name, so it goes to the list's exceptions and not to the skipped rules.
    QTest::newRow("adblock")
        << QByteArray("[Adblock Plus 2.0]\n! comment\n||a.com^\n||B.com^\n||c.com^$third-party\n"
                      "@@||d.com^\n##.banner\n||e.com/path^\n|http://f.com|\n")
        << ListFormat::Adblock << QByteArray("a.com b.com") << u"4 other adblock rules"_qs;
    // The thousand rules before the first name rule outvote it; the header and the name
    // rules still make it a filter list, whose page rules give no name.
    QTest::newRow("filter list with a header, page rules first")
        << filterList("[Adblock Plus 2.0]\n! Title: EasyList\n", 1000,
                      "||ads.example.com^\n||Track.example.org^\n")
        << ListFormat::Adblock << QByteArray("ads.example.com track.example.org")
        << u"1000 other adblock rules"_qs;
    // Without a header the vote calls it one name a line; its rules are still read as rules.
    QTest::newRow("filter list without a header, page rules first")
        << filterList("", 1200, "||ads.example.com^\n") << ListFormat::Plain
        << QByteArray("ads.example.com") << u"120 invalid names, 1080 other adblock rules"_qs;
    // These options leave the rule covering the whole site, alone or combined, and so does a '|'
    // after the '^'. Nothing is skipped.
    QTest::newRow("adblock, the rules that block a whole name")
        << QByteArray(
               "[Adblock Plus 2.0]\n||a.com^\n||b.com^|\n||c.com^$important\n"
               "||d.com^$all\n||e.com^$doc\n||f.com^$document\n||g.com^$document,important\n")
        << ListFormat::Adblock << QByteArray("a.com b.com c.com d.com e.com f.com g.com")
        << QString();
    // One narrowing option is enough to skip a rule: $document alone passes in the row above,
    // $document,popup does not. An empty option list and text after the '^' are skipped too, which
    // leaves h.com.
    QTest::newRow("adblock, options that narrow a rule")
        << QByteArray("[Adblock Plus 2.0]\n||a.com^$third-party\n||b.com^$script\n"
                      "||c.com^$domain=x.com\n||d.com^$document,popup\n||e.com^$popup\n"
                      "||f.com^$\n||g.com^x\n||h.com^\n")
        << ListFormat::Adblock << QByteArray("h.com") << u"7 other adblock rules"_qs;
    // A rule such as ||com^ would block a whole top-level domain. com and intranet count as
    // invalid for want of a dot, while localhost keeps its own reason.
    QTest::newRow("adblock, names without a dot")
        << QByteArray("[Adblock Plus 2.0]\n||com^\n||intranet^\n||localhost^\n||a.com^\n")
        << ListFormat::Adblock << QByteArray("a.com") << u"2 invalid names, 1 reserved name"_qs;
    // Cut at its '#' as a comment, each of these would block the site it names.
    QTest::newRow("one name a line, page rules among them")
        << QByteArray("a.com\nfedex.com##+js(x)\nusaa.com#@#.ad\nncbi.nlm.nih.gov#?#div\n"
                      "bitdefender.com#$#body\n1000logos.net#%#x\nb.com # a comment\n")
        << ListFormat::Plain << QByteArray("a.com b.com") << u"5 other adblock rules"_qs;
    // A '#' starts a comment after a blank, but not when it is attached to the name. The line of
    // d.com therefore keeps its name, and the slashes in its comment do not make it a rule.
    QTest::newRow("hosts, page rules and addresses with paths among them")
        << QByteArray("0.0.0.0 a.com\n0.0.0.0 fedex.com##+js(x)\n0.0.0.0 b.com/ads\n"
                      "0.0.0.0 c.com$x\n0.0.0.0 d.com # https://example.org/why\n")
        << ListFormat::Hosts << QByteArray("a.com d.com") << u"3 other adblock rules"_qs;
    // As URLhaus writes it: addresses, names, and addresses with paths.
    QTest::newRow("one entry a line, addresses and web addresses")
        << QByteArray("! Title: Online Malicious URL Blocklist\n! Homepage: https://x.org/\n"
                      "1.1.104.12\nbad.example.com\n||evil.example.net/x/"
                      "y.zip^$all\n||whole.example.net^$all\n"
                      "http://a.example.org/path\nhttps://b.example.org\nc.example.org/x?y=z\n"
                      "intranet\n")
        << ListFormat::Plain << QByteArray("bad.example.com whole.example.net")
        << u"1 invalid name, 1 address in place of a name, 4 other adblock rules"_qs;
    // The mark would otherwise be part of the first address, and a.com would be lost. The literal
    // is split so that the 0 after it is not read into the hex escape.
    QTest::newRow("byte order mark, hosts")
        << QByteArray("\xEF\xBB\xBF"
                      "0.0.0.0 a.com\n0.0.0.0 b.com\n")
        << ListFormat::Hosts << QByteArray("a.com b.com") << QString();
    QTest::newRow("byte order mark, plain")
        << QByteArray("\xEF\xBB\xBF"
                      "a.com\r\nb.com\r\n")
        << ListFormat::Plain << QByteArray("a.com b.com") << QString();
    // Here the mark is inside the packed data, so it has to be dropped after unpacking. There is
    // no header either: the two name rules alone make this an adblock list.
    QTest::newRow("byte order mark, gzip")
        << gzip("\xEF\xBB\xBF"
                "||a.com^\n||b.com^\n")
        << ListFormat::Adblock << QByteArray("a.com b.com") << QString();
    QTest::newRow("repeats are kept for the block to merge")
        << QByteArray("a.com\na.com\n") << ListFormat::Plain << QByteArray("a.com a.com")
        << QString();
}

// Puts each row through both readers, so a rule changed in one and not in the other shows up here.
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
    // This count includes repeats, as the vector does; the number without them is in `distinct`.
    QCOMPARE(lean->names, qint64(list->names.size()));
    QCOMPARE(lean->skipped.describe(), skipped);
}

void TestListsContent::exceptions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QByteArray>("exceptions"); // name=rule, in the list's order

    // The name is lowered, but the rule stays as written: C.com gives c.com=@@||C.com^|. The
    // thousand rules in front include exceptions with $generichide, and none of those may appear.
    QTest::newRow("the forms that lift a whole name")
        << filterList("[Adblock Plus 2.0]\n", 1000,
                      "||a.com^\n@@||b.com^\n@@||C.com^|\n@@||d.com^$important\n")
        << QByteArray("a.com")
        << QByteArray("b.com=@@||b.com^ c.com=@@||C.com^| d.com=@@||d.com^$important");
    // $document does not count for an exception, though the same option on a blocking rule still
    // blocks the whole name. "@@e.com" lacks the "||" that ties a rule to a name.
    QTest::newRow("exceptions that lift less than a name")
        << QByteArray("[Adblock Plus 2.0]\n||a.com^\n@@||b.com^$generichide\n"
                      "@@||c.com/path^\n@@||d.com^$document\n@@||e.com^$third-party\n@@e.com\n")
        << QByteArray("a.com") << QByteArray();
    // The list has no name to block, but its one exception makes it valid. A body with nothing but
    // comments is refused.
    QTest::newRow("an allow list alone is a list")
        << QByteArray("[Adblock Plus 2.0]\n@@||a.com^\n") << QByteArray()
        << QByteArray("a.com=@@||a.com^");
}

void TestListsContent::exceptions()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, exceptions);
    const Result<ParsedList> list = readList(text);
    QVERIFY2(list.ok(), qPrintable(list.ok() ? QString() : list.error().message));
    QCOMPARE(joined(list->names), names);
    QCOMPARE(joinedExceptions(list->exceptions), exceptions);
    NameSet set;
    const Result<ListSummary> lean = readListInto(text, set);
    QVERIFY2(lean.ok(), qPrintable(lean.ok() ? QString() : lean.error().message));
    QCOMPARE(joinedExceptions(lean->exceptions), exceptions);
}

void TestListsContent::distinctNamesOfEachList()
{
    // Two lists that share a name, each naming one of theirs twice: each list's count is
    // its own names once, the set holds the union.
    NameSet set;
    const Result<ListSummary> first =
        readListInto("[Adblock Plus 2.0]\n||a.com^\n||b.com^\n||a.com^$important\n", set);
    QVERIFY(first.ok());
    // a.com appears twice, once with $important, so three names are read and two are distinct.
    QCOMPARE(first->names, 3);
    QCOMPARE(first->distinct, 2);
    const Result<ListSummary> second = readListInto("0.0.0.0 b.com c.com\n0.0.0.0 C.com\n", set);
    QVERIFY(second.ok());
    QCOMPARE(second->names, 3);
    // b.com is already in the set from the first list and still counts for this one; C.com repeats
    // c.com once lowered. So b.com and c.com are the two, and the set grows from 2 to 3.
    QCOMPARE(second->distinct, 2);
    QCOMPARE(set.size(), std::size_t(3));
}

void TestListsContent::listMarksWrapRound()
{
    // More lists than a name's mark can tell apart: a mark from 256 lists ago must not make a
    // list's first name count as a repeat.
    NameSet set;
    // 600 lists go past 256 twice, so each mark value comes round again while a.com still carries
    // one from an earlier list.
    for (int list = 0; list < 600; ++list) {
        set.beginList();
        // add() returns true for the first sighting in the current list, even if the set has held
        // the name since an earlier one. The second call in the same list returns false.
        QVERIFY2(set.add("a.com"), qPrintable(QString::number(list)));
        QVERIFY(!set.add("a.com"));
        if (list % 7 == 0)
            QVERIFY(set.add("b" + std::to_string(list) + ".com"));
    }
    // The first 1 is a.com. Lists 0, 7, ... 595 each add a new name, which is 600 / 7 = 85 in
    // whole numbers plus 1 for list 0, so 87 names in all.
    QCOMPARE(set.size(), std::size_t(1 + 600 / 7 + 1));
}

void TestListsContent::largeFilterListReadOnTwoThreads()
{
    // Over a megabyte: readListInto() reads it on two threads; the counts and exceptions of
    // both halves must come together.
    QByteArray tail;
    // 30000 rules go over 20000 names, so n0 to n9999 come twice, 20000 lines apart. Such a pair
    // can fall to different threads and must still count once.
    for (int i = 0; i < 30000; ++i)
        tail += "||n" + QByteArray::number(i % 20000) + ".example.com^\n";
    tail += "@@||n1.example.com^\n";
    const QByteArray text = filterList("[Adblock Plus 2.0]\n", 20000, tail) +
                            "@@||n2.example.com^\n||last.example.com^\n";
    // Guards the test itself: should the text shrink below this size, the test would pass without
    // reaching the path it is meant for.
    QVERIFY(text.size() > (1 << 20));
    const Result<ParsedList> list = readList(text);
    QVERIFY(list.ok());
    NameSet set;
    const Result<ListSummary> lean = readListInto(text, set);
    QVERIFY(lean.ok());
    QCOMPARE(lean->names, qint64(list->names.size()));
    QCOMPARE(lean->names, 30001);
    // 20000 numbered names and last.example.com.
    QCOMPARE(lean->distinct, 20001);
    // In an adblock list each of the ten page rule forms counts as another rule, "-ad-300x250."
    // included, unlike in a list read as one name a line. The two exceptions are not in this
    // count.
    QCOMPARE(lean->skipped.describe(), u"20000 other adblock rules"_qs);
    QCOMPARE(lean->exceptions.size(), std::size_t(2));
}

void TestListsContent::fewNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("note");

    QTest::newRow("a blocklist") << QByteArray("a.com\nb.com\nc d\n") << QString();
    // Nine rules and one name make 10%, which is enough to raise no doubt.
    QTest::newRow("one in ten is still a list")
        << filterList("[Adblock Plus 2.0]\n", 9, "||a.com^\n") << QString();
    // 96 rules and 4 names make 100 lines. If the header and the comment counted too, it would be
    // 4 of 102, which is less than 4%.
    QTest::newRow("4 of 100") << filterList("[Adblock Plus 2.0]\n! comments do not count\n", 96,
                                            "||a.com^\n||b.com^\n||c.com^\n||d.com^\n")
                              << u"only 4% of its lines are names: is this a blocklist?"_qs;
    // 1 of 1000 would come out as 0% in whole numbers, so such a share gets wording of its own.
    QTest::newRow("1 of 1000") << filterList("[Adblock Plus 2.0]\n", 999, "||a.com^\n")
                               << u"fewer than 1% of its lines are names: is this a blocklist?"_qs;
}

void TestListsContent::fewNames()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, note);
    NameSet set;
    const Result<ListSummary> read = readListInto(text, set);
    QVERIFY(read.ok());
    // An empty note means that the share of names is high enough.
    QCOMPARE(fewNamesNote(read->names, read->skipped), note);
}

void TestListsContent::packing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("packing");

    // Each row wraps these same two entries, so packing() can expect the same names whatever the
    // packing is.
    const QByteArray text("0.0.0.0 a.com\n0.0.0.0 b.com\n");
    QTest::newRow("plain") << text << int(ListPacking::Plain);
    QTest::newRow("gzip") << gzip(text) << int(ListPacking::Gzip);
    // Gzip data may consist of several members in a row. A reader that stopped after the first
    // would miss b.com.
    QTest::newRow("gzip, two members")
        << gzip("0.0.0.0 a.com\n") + gzip("0.0.0.0 b.com\n") << int(ListPacking::Gzip);
    // A single file in the archive is taken whatever its name.
    QTest::newRow("zip, one member")
        << zip({{"lists/anything.txt", text}}) << int(ListPacking::Zip);
    // Among several files the one called hosts.txt is picked, whatever its folder and case. If
    // readme.md were read as well, not.a.list would turn up among the names.
    QTest::newRow("zip, hosts among others")
        << zip({{"readme.md", "# read me\nnot.a.list\n"}, {"x/HOSTS.txt", text}})
        << int(ListPacking::Zip);
}

void TestListsContent::packing()
{
    QFETCH(QByteArray, body);
    QFETCH(int, packing);
    // An empty body would mean that zip() failed, not the reader.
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
    // A list with comments has something in it, so it gets a different message from an empty or
    // blank one.
    QTest::newRow("comments only")
        << QByteArray("# nothing\n# here\n") << u"The list holds no entries, only comments"_qs;
    // The page is recognised behind a byte order mark and blanks, before its text can be searched
    // for names.
    QTest::newRow("web page")
        << QByteArray("\xEF\xBB\xBF  <!DOCTYPE html><html>a.com</html>")
        << u"The list is a web page, not a list of names: check its address"_qs;
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end: 6 bytes of text and 3 of binary make 9. The good first line does not save the list.
    QTest::newRow("binary") << QByteArray("a.com\n\0\x01\x02", 9)
                            << u"The list is binary data, not a list of names"_qs;
    // Both lines are well formed, but neither gives a name, and the message carries the same skip
    // counts as describe().
    QTest::newRow("all invalid") << QByteArray("0.0.0.0 -bad\n0.0.0.0 localhost\n")
                                 << u"No entry of the list is a valid name: 1 invalid name, 1 "
                                    u"reserved name skipped"_qs;
    // Twelve bytes still start like gzip data, so the body is taken for a damaged archive and not
    // for binary text.
    QTest::newRow("damaged gzip") << gzip("0.0.0.0 a.com\n").left(12)
                                  << u"The list's gzip data is damaged or cut short"_qs;
    // With two files and no hosts file there is no telling which is the list, so the reader does
    // not guess.
    QTest::newRow("zip without a list")
        << zip({{"a.txt", "a.com\n"}, {"b.txt", "b.com\n"}})
        << u"The list's ZIP archive holds 2 files and none is named hosts or hosts.txt"_qs;
    // A ZIP archive has its directory at the end, so losing the second half leaves a start that
    // looks like ZIP but cannot be opened.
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

// The limit has to hold during unpacking, not after it, or the whole output would be in memory
// before the size is checked.
void TestListsContent::gzipBoundedWhileUnpacking()
{
    // A small download that unpacks to far more than it may.
    const QByteArray bomb = gzip(QByteArray(4 << 20, 'a'));
    // Shows that the body is small as a download: 4 MiB of one letter packs to under 64 KiB, so a
    // limit on the packed size would not stop it.
    QVERIFY(bomb.size() < 64 << 10);
    ExtractLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    const Result<QByteArray> out = unpackList(bomb, nullptr, limits);
    QVERIFY(!out.ok());
    // 1048576 is the limit set above, 1 << 20, and not the size the data would unpack to.
    QCOMPARE(out.error().message, u"The list unpacks to more than 1048576 bytes"_qs);
}

// The same bound for ZIP, this time through readList(), which has to hand its limits on to the
// unpacking.
void TestListsContent::zipBoundedWhileUnpacking()
{
    const QByteArray bomb = zip({{"hosts", QByteArray(4 << 20, 'a')}});
    QVERIFY(!bomb.isEmpty());
    ExtractLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    const Result<ParsedList> list = readList(bomb, limits);
    QVERIFY(!list.ok());
    // Checked first on the part that matters, with the real message printed on failure; the full
    // wording is compared after it.
    QVERIFY2(list.error().message.contains(u"unpacks to more than 1048576 bytes"_qs),
             qPrintable(list.error().message));
    QCOMPARE(list.error().message, u"The list's ZIP archive unpacks to more than 1048576 bytes"_qs);
}

QTEST_GUILESS_MAIN(TestListsContent)
#include "test_lists_content.moc"
