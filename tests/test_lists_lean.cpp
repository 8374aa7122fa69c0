// The update's lean path (readListInto, NameSet, writeManagedBlock) against the plain one
// (readList, blockNames, rewriteManagedBlock): the same file, byte for byte, and the same
// counts and messages.
#include "lists/ListContent.h"
#include "lists/ManagedBlock.h"
#include "lists/NameSet.h"
#include "support/ZipFixture.h"

#include <QTest>
#include <set>
#include <zlib.h>

using namespace trellowind;

namespace {

using Names = std::vector<std::string_view>;

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Every block built here points its names at 0.0.0.0. The rows of currentBlock_data() rely on
// that: a block from here is current for that address and for no other.
std::string block(const Names& names, std::string_view lineBreak = "\n")
{
    return blockText(names, "0.0.0.0", lineBreak);
}

// A deterministic name of about twenty bytes; `i` apart, names differ.
std::string generatedName(std::size_t i)
{
    // Both factors are coprime, so i * 7919 % 1000003 repeats no value while i stays below
    // 1000003. The word before the number holds no digit, so two different numbers make two
    // different names. For i = 127 the product 1005713 leaves 5710, which gives
    // "track5710.example10.com".
    static const char* const words[] = {"ads", "track", "pixel", "cdn", "stats", "beacon"};
    return std::string(words[i % 6]) + std::to_string(i * 7919 % 1000003) + ".example" +
           std::to_string(i % 13) + ".com";
}

// "0.0.0.0 name" lines of generated names [from, to), upper case every third one.
QByteArray generatedList(std::size_t from, std::size_t to)
{
    QByteArray out("# generated\n");
    for (std::size_t i = from; i < to; ++i) {
        QByteArray name = QByteArray::fromStdString(generatedName(i));
        // The case depends on i alone, so a name that two overlapping ranges share is spelled the
        // same way in both lists.
        if (i % 3 == 0)
            name = name.toUpper();
        out += "0.0.0.0 " + name + '\n';
    }
    return out;
}

// generatedList() with lines that are skipped for every reason among the names, some lines
// ended by "\r\n", and no line break after the last: the counts must add up however the
// text is shared out between threads.
QByteArray generatedListWithSkips(std::size_t from, std::size_t to)
{
    QByteArray out("# generated with skips\n");
    for (std::size_t i = from; i < to; ++i) {
        const QByteArray name = QByteArray::fromStdString(generatedName(i));
        // The reason for a skip follows from i alone, so overlapping ranges agree on each line. Of
        // every nine indexes, 0 and 5 to 8 give a plain entry; 3 puts localhost before a real name
        // on one CRLF line, and 4 leaves the generated name out.
        switch (i % 9) {
        case 1:
            out += "10.0.0.1 " + name + '\n';
            break;
        case 2:
            out += "0.0.0.0 bad_name-" + name + "-\n";
            break;
        case 3:
            out += "0.0.0.0 localhost " + name + "\r\n";
            break;
        case 4:
            out += "0.0.0.0 1.2.3.4  # an address\n";
            break;
        default:
            out += "0.0.0.0 " + name + '\n';
            break;
        }
    }
    // Each list built here ends with this same name, so two of them always share at least one
    // entry, and it sits on the line without a line break.
    return out + "0.0.0.0 last-line.example.com";
}

using test::gzip;

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. The lean
// path is held either against the plain path on the same input or against a result worked out in
// the test with std::set and zlib.
class TestListsLean : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameFileAsThePlainPath_data();
    void sameFileAsThePlainPath();
    void refusedLikeReadList_data();
    void refusedLikeReadList();
    void nameSetKeepsEachNameOnce();
    void blockChecksumAcrossPieces_data();
    void blockChecksumAcrossPieces();
    void stoppedSinkFails();
    void currentBlock_data();
    void currentBlock();
};

void TestListsLean::sameFileAsThePlainPath_data()
{
    QTest::addColumn<QList<QByteArray>>("lists");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("hosts");

    // The lists overlap on purpose, across case, format and packing: a.com returns as A.com in the
    // second and as ||A.COM^ in the third, and c.org of the third is C.ORG inside the gzipped
    // fourth.
    const QList<QByteArray> mixed{
        "# hosts list\n0.0.0.0 Ads.Example.COM a.com\n127.0.0.1 a.com b.net.\n"
        "10.0.0.1 other.com\n0.0.0.0 localhost\n0.0.0.0 bad_name-.com\n",
        "A.com\nb.NET\nads.example.com\nsub.keep.org\nkeep.org\n1.2.3.4\n",
        "! adblock\n||c.org^\n||A.COM^\n||x.com^$third-party\n||keep.org^\n",
        gzip("0.0.0.0 zipped.net\n0.0.0.0 C.ORG\n")};
    // A pattern, a name in another case than the lists use and ended by CRLF, and a name that no
    // list holds.
    const QByteArray whitelist("*.keep.org\nB.net\r\nunrelated.com\n");
    const std::string own = "127.0.0.1 localhost\n# mine\n10.0.0.2  nas  # keep spacing\n";

    QTest::newRow("no block yet") << mixed << whitelist << bytes(own);
    QTest::newRow("no whitelist, no last line break")
        << mixed << QByteArray() << QByteArray("10.0.0.2 nas");

    // An old block with lines added inside by hand, one of them an entry the lists still hold.
    std::string damaged = own + block({"a.com", "gone.com", "old.net"}) + "# after\n";
    // The lines go in front of the block's last entry, so they lie between the markers. c.org is
    // the entry the lists still hold; Mine.com and the printer line are in none of them. The
    // searched entry must exist, because insert() throws when find() returns npos.
    damaged.insert(damaged.find("0.0.0.0 old.net"),
                   "192.168.0.9 printer\n0.0.0.0 c.org\n0.0.0.0 Mine.com\n");
    QTest::newRow("damaged block") << mixed << whitelist << bytes(damaged);

    std::string noBegin = own + block({"a.com", "gone.com"});
    // The + 1 takes the line feed after the marker as well, so the old entries and the end marker
    // stay behind without a begin marker or a blank line above them.
    noBegin.erase(noBegin.find(kBlockBeginMarker), kBlockBeginMarker.size() + 1);
    QTest::newRow("begin marker lost") << mixed << whitelist << bytes(noBegin);

    QTest::newRow("CRLF file with an intact block")
        << mixed << whitelist
        << bytes("10.0.0.2 nas\r\n" + block({"a.com", "old.net"}, "\r\n") + "10.0.0.3 x\r\n");

    // Enough names for many pieces and several chunks of the set; every name in two lists.
    const QList<QByteArray> large{generatedList(0, 40000), generatedList(20000, 60000),
                                  generatedList(0, 20000) + generatedList(40000, 60000)};
    // The three lists carry 120000 entries for 60000 different names, so half of what is read is a
    // duplicate. None of the names matches the whitelist.
    QTest::newRow("many names, LF") << large << whitelist << bytes(own);
    // The lists themselves still use LF; the only CRLF in this row is the one in the hosts file.
    QTest::newRow("many names, CRLF") << large << whitelist << QByteArray("10.0.0.2 nas\r\n");
    const QList<QByteArray> skips{generatedListWithSkips(0, 60000),
                                  generatedListWithSkips(30000, 90000)};
    QTest::newRow("many names with skips") << skips << whitelist << bytes(own);
}

void TestListsLean::sameFileAsThePlainPath()
{
    QFETCH(QList<QByteArray>, lists);
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, hosts);
    const Whitelist allowed = Whitelist::parse(whitelist.toStdString());
    const std::string hostsText = hosts.toStdString();

    // Names holds views, not copies. Each ParsedList is kept here beyond its turn of the loop, so
    // that the names gathered in `all` cannot be left pointing into a destroyed list.
    std::vector<ParsedList> parsed;
    Names all;
    // One set takes in all the lists, so duplicates between them are dropped while reading. The
    // plain path gathers everything first and leaves that to blockNames().
    NameSet set;
    for (const QByteArray& body : lists) {
        Result<ParsedList> plain = readList(body);
        QVERIFY(plain.ok());
        const Result<ListSummary> lean = readListInto(body, set);
        QVERIFY(lean.ok());
        // readList() sees one body at a time, so for the counts to agree, a name that an earlier
        // list already put into the set must still count for this one.
        QCOMPARE(lean->names, qint64(plain->names.size()));
        QCOMPARE(lean->skipped.describe(), plain->skipped.describe());
        QCOMPARE(lean->format, plain->format);
        QCOMPARE(lean->packing, plain->packing);
        // The names are taken before the move in the next step, which may leave plain->names
        // empty.
        all.insert(all.end(), plain->names.begin(), plain->names.end());
        parsed.push_back(std::move(*plain));
    }
    const Names plainNames = blockNames(all, allowed);
    const Names leanNames = set.blockNames(allowed);
    // The vectors are compared element by element, so the order has to match as well as the names.
    QCOMPARE(leanNames, plainNames);

    const Result<BlockRewrite> plain = rewriteManagedBlock(hostsText, plainNames, "0.0.0.0");
    QVERIFY(plain.ok());
    std::string streamed;
    int pieces = 0;
    const Result<BlockWrite> lean =
        writeManagedBlock(hostsText, leanNames, "0.0.0.0", [&](std::string_view piece) {
            // The piece is copied at once, so nothing here depends on its bytes after the call
            // returns. Returning true asks for the next piece; stoppedSinkFails() covers the other
            // answer.
            streamed.append(piece);
            ++pieces;
            return true;
        });
    QVERIFY(lean.ok());
    QCOMPARE(bytes(streamed), bytes(plain->text));
    QCOMPARE(lean->notes, plain->notes);
    QCOMPARE(lean->kept, plain->kept);
    // The size only has to be an upper bound for the bytes handed out, so a larger value passes
    // too.
    QVERIFY(lean->size >= streamed.size());
    // Only the rows with many names have to arrive in several pieces. Without this check they
    // could pass with the whole text in one call, and the seams between pieces would go untested.
    if (leanNames.size() > 20000)
        QVERIFY(pieces > 4);

    // What was written is current; the file it came from was not.
    const Result<bool> current = managedBlockIsCurrent(streamed, leanNames, "0.0.0.0");
    QVERIFY(current.ok());
    QVERIFY(*current);
    // This must be false for each row, even the one with an intact block: that block lists
    // old.net, which none of the lists holds.
    const Result<bool> before = managedBlockIsCurrent(hostsText, leanNames, "0.0.0.0");
    QVERIFY(before.ok());
    QVERIFY(!*before);
}

void TestListsLean::refusedLikeReadList_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("empty") << QByteArray(" \n\n");
    QTest::newRow("web page") << QByteArray("<!DOCTYPE html><html>login</html>");
    // The length is given because the text holds a NUL: 14 bytes of a valid line and three binary
    // ones make 17. Without it QByteArray would stop at the NUL and leave a list that is accepted.
    QTest::newRow("binary") << QByteArray("0.0.0.0 a.com\n\0\1\2", 17);
    QTest::newRow("only comments") << QByteArray("# nothing\n# here\n");
    // Each line fails for a different reason: a malformed name, localhost, and a rule with an
    // option after the $.
    QTest::newRow("no valid name") << QByteArray("0.0.0.0 bad_-\n0.0.0.0 localhost\n||x^$y\n");
    // A gzip header takes at least 10 bytes, so 12 bytes still look like gzip while the compressed
    // data breaks off.
    QTest::newRow("damaged gzip") << gzip("0.0.0.0 a.com\n").left(12);
}

void TestListsLean::refusedLikeReadList()
{
    QFETCH(QByteArray, body);
    const Result<ParsedList> plain = readList(body);
    QVERIFY(!plain.ok());
    NameSet set;
    // The set starts with one name, so the size check at the end shows both that a refused list
    // adds nothing and that it removes nothing. The "binary" row has a valid a.com before its bad
    // bytes, and that name must not stay in the set either.
    QVERIFY(set.add("before.com"));
    const Result<ListSummary> lean = readListInto(body, set);
    QVERIFY(!lean.ok());
    QCOMPARE(lean.error().message, plain.error().message);
    QCOMPARE(set.size(), std::size_t(1));
}

void TestListsLean::nameSetKeepsEachNameOnce()
{
    // Long names among short ones, so chunks end with room to spare; enough of them that the
    // lookup table is rebuilt several times.
    std::vector<std::string> names;
    // The loop gives 120000 short names and, at every thousandth index, one of 241 to 246 bytes:
    // 240 equal letters and the digits of i, which keep the long names apart.
    for (std::size_t i = 0; i < 120000; ++i) {
        names.push_back(generatedName(i));
        if (i % 1000 == 0)
            names.push_back(std::string(240, char('a' + i % 26)) + std::to_string(i));
    }
    names.push_back("a");
    names.push_back(std::string(253, 'z'));
    std::set<std::string> expected;
    NameSet set;
    // In the first round every name is new, in the second every name is a duplicate. std::set
    // gives the expected answer for each add(), so a name lost when the table is rebuilt shows up
    // as a wrong true in round two.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names)
            QCOMPARE(set.add(name), expected.insert(name).second);
    }
    QCOMPARE(set.size(), expected.size());
    // A name that is too long and an empty one both get false, the same answer as a duplicate, so
    // the caller cannot tell these cases apart. The size check at the end shows that neither was
    // stored.
    QVERIFY(!set.add(std::string(256, 'x')));
    QVERIFY(!set.add(""));

    // The pattern takes out the names with i % 13 == 7, such as "track55433.example7.com" for i =
    // 7.
    const Names sorted = set.blockNames(Whitelist::parse("*.example7.com\n"));
    Names wanted;
    // std::set walks its strings in ascending byte order, so `wanted` fixes the order that
    // blockNames() must return, not just its contents. Its views point into `expected`, which does
    // not change after this.
    for (const std::string& name : expected) {
        if (!name.ends_with(".example7.com"))
            wanted.push_back(name);
    }
    QCOMPARE(sorted.size(), wanted.size());
    QVERIFY(sorted == wanted);

    // The table comes back for an add() after the sort.
    QVERIFY(!set.add(names.front()));
    QVERIFY(set.add("late.example.net"));
    QCOMPARE(set.size(), expected.size() + 1);
}

void TestListsLean::blockChecksumAcrossPieces_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CRLF") << QByteArray("\r\n");
}

void TestListsLean::blockChecksumAcrossPieces()
{
    // The end marker's checksum, taken here line by line, must match the one the block
    // writer takes a piece at a time.
    QFETCH(QByteArray, lineBreak);
    // The set sorts the names and owns the text that the views in `names` point to, so it has to
    // outlive them.
    std::set<std::string> storage;
    for (std::size_t i = 0; i < 30000; ++i)
        storage.insert(generatedName(i));
    const Names names(storage.begin(), storage.end());
    unsigned long crc = crc32(0, nullptr, 0);
    for (const std::string_view name : names) {
        // The line is summed with "\n" in both rows, whatever break the block uses. The CRLF block
        // must therefore carry the same checksum as the LF one.
        const std::string line = "0.0.0.0 " + std::string(name) + "\n";
        crc = crc32(crc, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size()));
    }
    // Eight hex digits and the closing NUL fill the nine bytes; the mask keeps the value to 32
    // bits where unsigned long is wider.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
    const std::string text = block(names, lineBreak.toStdString());
    const QByteArray marker =
        QByteArray(kBlockEndMarkerPrefix.data(), qsizetype(kBlockEndMarkerPrefix.size())) + ": " +
        QByteArray::number(qulonglong(names.size())) + " entries, check " + hex + lineBreak;
    QVERIFY(text.ends_with(marker.toStdString()));
    // The shift binds before the comparison, so the limit is 786432 bytes. 30000 lines of a little
    // over thirty bytes each pass it; a much shorter text might never cross from one piece to the
    // next.
    QVERIFY(text.size() > std::size_t(3) << 18);
}

void TestListsLean::stoppedSinkFails()
{
    const std::string hosts = "10.0.0.2 nas\n";
    std::set<std::string> storage;
    for (std::size_t i = 0; i < 30000; ++i)
        storage.insert(generatedName(i));
    const Names names(storage.begin(), storage.end());
    int calls = 0;
    // The sink accepts the first piece and refuses the second. A count of exactly 2 shows that the
    // writer had more than one piece to give and did not call again after the refusal.
    const Result<BlockWrite> out =
        writeManagedBlock(hosts, names, "0.0.0.0", [&](std::string_view) { return ++calls < 2; });
    QVERIFY(!out.ok());
    QCOMPARE(calls, 2);
}

void TestListsLean::currentBlock_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("current");

    const std::string own = "127.0.0.1 localhost\n";
    const std::string intact = own + block({"a.com", "b.com"}) + "# after\n";
    QTest::newRow("intact, same names") << bytes(intact) << QByteArray("0.0.0.0") << true;
    QTest::newRow("intact, CRLF") << bytes("10.0.0.2 nas\r\n" + block({"a.com", "b.com"}, "\r\n"))
                                  << QByteArray("0.0.0.0") << true;
    // The names match and the block is intact; only the address asked for differs from the one
    // block() writes.
    QTest::newRow("another address") << bytes(intact) << QByteArray("127.0.0.1") << false;
    QTest::newRow("other names") << bytes(own + block({"a.com"})) << QByteArray("0.0.0.0") << false;
    QTest::newRow("no block yet") << bytes(own) << QByteArray("0.0.0.0") << false;
    std::string noBegin = intact;
    noBegin.erase(noBegin.find(kBlockBeginMarker), kBlockBeginMarker.size() + 1);
    QTest::newRow("begin marker lost") << bytes(noBegin) << QByteArray("0.0.0.0") << false;
    std::string added = intact;
    // Both wanted entries are still there with the right address, so the extra line between the
    // markers is the only reason for the answer false.
    added.insert(added.find("0.0.0.0 b.com"), "10.0.0.9 mine\n");
    QTest::newRow("a line added inside") << bytes(added) << QByteArray("0.0.0.0") << false;
}

void TestListsLean::currentBlock()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, address);
    QFETCH(bool, current);
    // The wanted names are the same for each row; what varies is the file and the address.
    const Result<bool> checked =
        managedBlockIsCurrent(hosts.toStdString(), {"a.com", "b.com"}, address.toStdString());
    QVERIFY(checked.ok());
    QCOMPARE(*checked, current);
    // The same answer as a rewrite that changes nothing and has nothing to say.
    const Result<BlockRewrite> rewritten =
        rewriteManagedBlock(hosts.toStdString(), {"a.com", "b.com"}, address.toStdString());
    QVERIFY(rewritten.ok());
    // Both halves are needed: a rewrite could leave the bytes alone and still have a note for the
    // user, and such a file does not count as current.
    QCOMPARE(bytes(rewritten->text) == hosts && rewritten->notes.isEmpty(), current);

    // Nothing to write and no block: current; a refused file is refused here too.
    const Result<bool> empty = managedBlockIsCurrent("10.0.0.2 nas\n", {}, "0.0.0.0");
    QVERIFY(empty.ok() && *empty);
    // Two blocks in one file give an error of kind Refused, not the answer false, so a caller has
    // to check ok() before it reads the value.
    const std::string twice = block({"a.com"}) + block({"a.com"});
    const Result<bool> refused = managedBlockIsCurrent(twice, {"a.com"}, "0.0.0.0");
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, ErrorKind::Refused);
}

QTEST_GUILESS_MAIN(TestListsLean)
#include "test_lists_lean.moc"
