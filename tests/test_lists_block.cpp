// The managed block of the hosts file: replaced wholly, every byte outside it kept, and a
// block damaged by hand never costs a line of the person's own.
#include "lists/ManagedBlock.h"

#include <QTest>

using namespace trellowind;

namespace {

using Names = std::vector<std::string_view>;

std::string block(const Names& names, std::string_view lineBreak = "\n")
{
    return blockText(names, "0.0.0.0", lineBreak);
}

// QTest can hold a QByteArray in a data column and print it when a comparison fails, so texts are
// converted before they are stored or compared.
QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// The block's text with one line taken out (counted from 0, the begin marker).
std::string withoutLine(const std::string& text, int index)
{
    // A text that ends in a line break splits into one more, empty piece. Joining puts that last
    // break back, so a block of three names has its begin marker at 0, entries at 1 to 3 and its
    // end marker at 4.
    QList<QByteArray> lines = bytes(text).split('\n');
    lines.removeAt(index);
    return lines.join('\n').toStdString();
}

} // namespace

// Qt Test calls each slot by name and runs a test once for each row of the slot with the same name
// and "_data". A row's columns are fetched by name, so the names in both must agree.
class TestListsBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrite_data();
    void rewrite();
    void refused_data();
    void refused();
    void rewriteTwiceIsQuiet();
    void unchangedBlock_data();
    void unchangedBlock();
    void writtenEndMarkerIsReported();
    void whitelist_data();
    void whitelist();
    void unionSortedOnceLessWhitelist();
    void ownTextDropsOnlyTheBlock();
};

// "kept" counts the lines taken out of a damaged block and put below the new one. "notes" counts
// the messages for the person. Both are 0 as long as the old block is found intact.
void TestListsBlock::rewrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("notes");

    // The double spaces and the trailing comment are there to show that lines outside the block
    // are copied, not parsed and written again.
    const std::string own = "127.0.0.1 localhost\n# mine\n10.0.0.2  nas  # keep spacing\n";
    // This entry has the form of a block entry but belongs to the person. The rows without a begin
    // marker put it directly above the block, where telling the two apart is hardest.
    const std::string tail = "0.0.0.0 my.own.block\n";
    // b.com is in both lists, a.com and c.com are dropped and d.com is new. A damaged block
    // therefore keeps a.com and c.com as lines below it, while b.com needs no keeping because the
    // new block holds it.
    const Names old{"a.com", "b.com", "c.com"};
    const Names next{"b.com", "d.com"};
    const QStringList nextList{u"b.com"_qs, u"d.com"_qs};

    QTest::newRow("no block: added at the end")
        << bytes(own) << nextList << bytes(own + block(next)) << 0 << 0;
    // The last line gets the break it lacks before the begin marker is written. Without it the
    // marker would run on from "nas". The added break is not counted or noted.
    QTest::newRow("no block, no last line break")
        << QByteArray("10.0.0.2 nas") << nextList << bytes("10.0.0.2 nas\n" + block(next)) << 0
        << 0;
    QTest::newRow("empty file") << QByteArray() << nextList << bytes(block(next)) << 0 << 0;
    // a.com and c.com vanish without a note here, since an intact block holds nothing but what an
    // earlier update wrote.
    QTest::newRow("intact block replaced wholly, dropped names gone")
        << bytes(own + block(old) + tail) << nextList << bytes(own + block(next) + tail) << 0 << 0;
    // rewriteManagedBlock() is given no line break, so it has to take CRLF from the file's own
    // text.
    QTest::newRow("CRLF file keeps CRLF")
        << bytes("1.2.3.4 x\r\n" + block(old, "\r\n") + "5.6.7.8 y\r\n") << nextList
        << bytes("1.2.3.4 x\r\n" + block(next, "\r\n") + "5.6.7.8 y\r\n") << 0 << 0;
    QTest::newRow("no names: block and markers removed")
        << bytes(own + block(old) + tail) << QStringList() << bytes(own + tail) << 0 << 0;

    // Someone added lines inside the block: they stay, right below the new block.
    std::string appended = block(old);
    // The entry with its line break is 14 bytes long (8 for the address and blank, 5 for the name,
    // 1 for the break), so the new lines land between the last entry and the end marker.
    appended.insert(appended.find("0.0.0.0 c.com\n") + 14,
                    "192.168.0.9 printer\n0.0.0.0 mine.com\n");
    // Four lines are kept: a.com and c.com, which the new list lacks, and the two added ones. Once
    // the block is known to be changed, its old entries can no longer be told from the person's,
    // so they are not dropped.
    QTest::newRow("lines added inside the block kept below it")
        << bytes(own + appended + tail) << nextList
        << bytes(own + block(next) +
                 "0.0.0.0 a.com\n0.0.0.0 c.com\n192.168.0.9 printer\n"
                 "0.0.0.0 mine.com\n" +
                 tail)
        << 4 << 2;

    // The end marker deleted: the block ends where its entries end; the rest stays in place.
    const std::string noEnd = withoutLine(block(old), 4);
    QTest::newRow("end marker deleted")
        << bytes(own + noEnd + "10.9.9.9 after\n") << nextList
        << bytes(own + block(next) + "0.0.0.0 a.com\n0.0.0.0 c.com\n10.9.9.9 after\n") << 2 << 2;

    // The begin marker deleted from an untouched block: its checksum finds it whole.
    const std::string noBegin = withoutLine(block(old), 0);
    // The entry in `tail` stands right above the block's first entry, yet it stays in place: the
    // end marker counts three entries, and its checksum fits the three lines above it. Nothing is
    // kept, and one note tells of the repair.
    QTest::newRow("begin marker deleted, block untouched")
        << bytes(own + tail + noBegin) << nextList << bytes(own + tail + block(next)) << 0 << 1;

    // The same at the very start of the file, and with fewer lines above the end marker than
    // it counts: the walk back stops at the first byte.
    QTest::newRow("begin marker deleted, block untouched, at the start")
        << bytes(noBegin + "10.0.0.1 x\n") << nextList << bytes(block(next) + "10.0.0.1 x\n") << 0
        << 1;
    // Two entries are left above an end marker that counts three. The checksum cannot fit, so the
    // entries are handled as a changed block: b.com is in the new list and c.com is the one line
    // kept.
    QTest::newRow("begin marker and first entry deleted, at the start")
        << bytes(withoutLine(noBegin, 0)) << nextList << bytes(block(next) + "0.0.0.0 c.com\n") << 1
        << 2;

    // The begin marker deleted and an entry edited: the run of entries above the end marker
    // is the block, and the person's own entry next to it is kept.
    std::string edited = withoutLine(block(old), 0);
    // The new name is as long as the old one, so neither the length nor the number of entries
    // gives the edit away; the checksum has to.
    edited.replace(edited.find("b.com"), 5, "x.com");
    // With no fitting checksum, the run of entries reaches up into `tail`. The new block goes
    // where that run began, and my.own.block is kept below it with the other three, which makes 4.
    QTest::newRow("begin marker deleted, block edited")
        << bytes(own + tail + edited) << nextList
        << bytes(own + block(next) +
                 "0.0.0.0 my.own.block\n0.0.0.0 a.com\n0.0.0.0 x.com\n"
                 "0.0.0.0 c.com\n")
        << 4 << 2;
}

void TestListsBlock::rewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, after);
    QFETCH(int, kept);
    QFETCH(int, notes);
    // `sorted` holds views into these strings. They are all stored before the views are taken,
    // because a growing vector moves its strings and would leave earlier views dangling. The rows
    // give their names in sorted order already; nothing sorts them here.
    std::vector<std::string> storage;
    for (const QString& name : names)
        storage.push_back(name.toStdString());
    const Names sorted(storage.begin(), storage.end());
    const Result<BlockRewrite> out = rewriteManagedBlock(before.toStdString(), sorted, "0.0.0.0");
    // error() is read just when there is one, as the message may be built even if the check
    // passes. A failed check returns from the test, so the lines below can use the result.
    QVERIFY2(out.ok(), qPrintable(out.ok() ? QString() : out.error().message));
    QCOMPARE(bytes(out->text), after);
    QCOMPARE(int(out->kept), kept);
    QCOMPARE(out->notes.size(), notes);
}

void TestListsBlock::refused_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QString>("message");

    const std::string b = block({"a.com"});
    QTest::newRow("two blocks")
        << bytes(b + "10.0.0.1 x\n" + b)
        << u"The hosts file holds more than one managed block marker (line 5): remove the "
           u"extra marker lines by hand, then update again"_qs;
    QTest::newRow("end before begin")
        << bytes(withoutLine(b, 0) + std::string(kBlockBeginMarker) + "\n")
        << u"The managed block's end marker (line 2) stands before its begin marker (line 3): "
           u"put them in order by hand, then update again"_qs;
}

// Where it is unclear which lines are the block, the rewrite gives an error of kind Refused and no
// text. The message is compared whole, because it tells the person which line to mend.
void TestListsBlock::refused()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QString, message);
    const Result<BlockRewrite> out = rewriteManagedBlock(hosts.toStdString(), {"z.com"}, "0.0.0.0");
    QVERIFY(!out.ok());
    QCOMPARE(out.error().kind, ErrorKind::Refused);
    QCOMPARE(out.error().message, message);
}

void TestListsBlock::unchangedBlock_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<bool>("unchanged");

    const std::string own = "127.0.0.1 localhost\n# mine\n";
    const std::string b = block({"a.com", "b.com", "c.com"});
    std::string sameSize = b;
    // Same length again, so a check that compared sizes would miss this change.
    sameSize.replace(sameSize.find("b.com"), 5, "x.com");
    std::string begin(kBlockBeginMarker);
    QTest::newRow("intact, own lines around") << bytes(own + b + "10.0.0.1 x\n") << true;
    QTest::newRow("intact, at the start") << bytes(b) << true;
    QTest::newRow("an entry changed, same size") << bytes(own + sameSize) << false;
    QTest::newRow("an entry deleted") << bytes(own + withoutLine(b, 2)) << false;
    // The substring skips the begin marker and its line break, so the new line comes first inside
    // the block while the entries and the end marker stay as written.
    QTest::newRow("a line added inside")
        << bytes(own + begin + "\n10.0.0.5 nas\n" + b.substr(begin.size() + 1)) << false;
    QTest::newRow("begin marker deleted") << bytes(own + withoutLine(b, 0)) << false;
    QTest::newRow("end marker deleted") << bytes(own + withoutLine(b, 4)) << false;
    // The block itself is intact, but a further line carries the end marker behind a "# ". That is
    // enough for the answer to be false, as is the indented begin marker in the next row.
    QTest::newRow("a second end marker") << bytes(own + b + "# " + b.substr(b.rfind('#'))) << false;
    QTest::newRow("a second begin marker, indented")
        << bytes(own + b + "  " + begin + "\n") << false;
    // The names are the same, but the bytes are not those of the block with plain line breaks.
    QTest::newRow("CRLF file") << bytes(own + block({"a.com", "b.com", "c.com"}, "\r\n")) << false;
    QTest::newRow("no block") << bytes(own) << false;
    QTest::newRow("no line break after the end marker")
        << bytes(own + b.substr(0, b.size() - 1)) << false;
}

void TestListsBlock::unchangedBlock()
{
    QFETCH(QByteArray, hosts);
    QFETCH(bool, unchanged);
    const std::string b = block({"a.com", "b.com", "c.com"});
    // The end marker is cut from the last '#' up to, but without, the final line break. The names
    // above must match those in unchangedBlock_data(), or the rows that expect true would fail.
    const std::string marker = b.substr(b.rfind('#'), b.size() - b.rfind('#') - 1);
    QCOMPARE(managedBlockUnchanged(hosts.toStdString(), marker), unchanged);
    // Read in pieces, a marker cut anywhere by a piece's end, the answer is the same.
    const auto readAt = [&hosts](std::uint64_t offset, char* into, std::size_t size) {
        // A read past the end fails instead of giving fewer bytes. With a piece of 1 << 20, far
        // larger than these files, the rows that expect true pass only if the last read is cut to
        // what is left.
        if (offset + size > std::uint64_t(hosts.size()))
            return false;
        std::copy_n(hosts.constData() + offset, size, into);
        return true;
    };
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(7), std::size_t(80), std::size_t(1) << 20}) {
        QVERIFY2(managedBlockUnchanged(std::uint64_t(hosts.size()), readAt, marker, piece) ==
                     unchanged,
                 qPrintable(QString::number(piece)));
    }
    // A failed read has to give false, even for the rows whose block is intact.
    const auto failing = [](std::uint64_t, char*, std::size_t) { return false; };
    QVERIFY(!managedBlockUnchanged(std::uint64_t(hosts.size()), failing, marker));
    // Another block's marker never matches, however whole the block.
    const std::string other = block({"a.com"});
    QVERIFY(!managedBlockUnchanged(
        hosts.toStdString(), other.substr(other.rfind('#'), other.size() - other.rfind('#') - 1)));
}

// Ties the writer to the check: the marker that writeManagedBlock() reports must be the one found
// in the text it wrote, and managedBlockUnchanged() must accept it for that text.
void TestListsBlock::writtenEndMarkerIsReported()
{
    const std::string own = "127.0.0.1 localhost\n";
    std::string text;
    const Result<BlockWrite> written =
        writeManagedBlock(own, {"a.com", "b.com"}, "0.0.0.0", [&](std::string_view piece) {
            text.append(piece);
            return true;
        });
    QVERIFY(written.ok());
    QVERIFY(written->endMarker.starts_with(kBlockEndMarkerPrefix));
    QCOMPARE(std::string(endMarkerLine(text)), written->endMarker);
    QCOMPARE(endMarkerCount(written->endMarker), std::optional<std::size_t>(2));
    QVERIFY(managedBlockUnchanged(text, written->endMarker));
}

void TestListsBlock::rewriteTwiceIsQuiet()
{
    // Once repaired, the block is the update's own again: the next update replaces it wholly.
    std::string damaged = "10.0.0.2 nas\n" + block({"a.com", "b.com"});
    damaged.insert(damaged.find("0.0.0.0 b.com"), "10.0.0.3 inside\n");
    const Result<BlockRewrite> first = rewriteManagedBlock(damaged, {"a.com"}, "0.0.0.0");
    QVERIFY(first.ok());
    // The kept lines are the added one and b.com, which the new list lacks; a.com is in the new
    // block.
    QCOMPARE(first->kept, 2);
    QCOMPARE(first->notes,
             (QStringList{u"The managed block was changed by hand since the last update"_qs,
                          u"2 lines found inside the managed block were kept below it: check "
                          u"them"_qs}));
    // The kept lines now stand outside the block, so the second run leaves them alone and gives
    // the same bytes.
    const Result<BlockRewrite> second = rewriteManagedBlock(first->text, {"a.com"}, "0.0.0.0");
    QVERIFY(second.ok());
    QCOMPARE(second->kept, 0);
    QVERIFY(second->notes.isEmpty());
    QCOMPARE(bytes(second->text), bytes(first->text));
}

void TestListsBlock::whitelist_data()
{
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("line"); // empty: not covered

    // The lines differ on purpose in line break, case and blanks around them. Matching must see
    // past these, while the covering line is returned as written, without its line break.
    const QByteArray list("exact.com\r\n*.Example.com\nMixed.Case.org\n  *.spaced.net  \n*.\n");
    QTest::newRow("wildcard covers the name")
        << list << QByteArray("example.com") << QByteArray("*.Example.com");
    QTest::newRow("wildcard covers a subdomain")
        << list << QByteArray("a.b.example.com") << QByteArray("*.Example.com");
    // The name ends in "example.com", but not at a dot, so comparing the ends of the strings alone
    // would be wrong.
    QTest::newRow("wildcard is not a suffix of a label")
        << list << QByteArray("badexample.com") << QByteArray();
    QTest::newRow("exact line") << list << QByteArray("exact.com") << QByteArray("exact.com");
    QTest::newRow("exact line covers no subdomain")
        << list << QByteArray("a.exact.com") << QByteArray();
    QTest::newRow("exact line, lowered name")
        << list << QByteArray("mixed.case.org") << QByteArray("Mixed.Case.org");
    QTest::newRow("wildcard with blanks around")
        << list << QByteArray("x.spaced.net") << QByteArray("  *.spaced.net  ");
    // With nothing after the dot, the wildcard would otherwise reach whole top-level domains.
    QTest::newRow("a bare *. covers nothing") << list << QByteArray("com") << QByteArray();
    QTest::newRow("empty whitelist") << QByteArray() << QByteArray("a.com") << QByteArray();
}

void TestListsBlock::whitelist()
{
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, line);
    const Whitelist list = Whitelist::parse(whitelist.toStdString());
    const auto covering = list.coveringLine(name.toStdString());
    // No covering line becomes an empty array, which is what the rows use for "not covered".
    QCOMPARE(covering ? bytes(*covering) : QByteArray(), line);
}

void TestListsBlock::unionSortedOnceLessWhitelist()
{
    const Whitelist list = Whitelist::parse("*.good.com\nkeep.org\n");
    const Names names = blockNames(
        {"z.com", "a.com", "good.com", "ads.good.com", "z.com", "keep.org", "a.keep.org", "a.com"},
        list);
    // The wildcard takes out good.com and ads.good.com, the exact line takes out keep.org but not
    // a.keep.org, and the repeats of a.com and z.com merge: eight names in, three out.
    QCOMPARE(names, (Names{"a.com", "a.keep.org", "z.com"}));
}

// The tail is a comment that looks a little like a marker and must stay. A text without a block
// comes back as it is, with no line break added.
void TestListsBlock::ownTextDropsOnlyTheBlock()
{
    const std::string own = "127.0.0.1 localhost\n";
    const std::string tail = "# end\n";
    const Result<std::string> text = ownText(own + block({"a.com"}) + tail);
    QVERIFY(text.ok());
    QCOMPARE(bytes(*text), bytes(own + tail));
    const Result<std::string> none = ownText("no block here");
    QVERIFY(none.ok());
    QCOMPARE(bytes(*none), QByteArray("no block here"));
}

// Runs the tests without a GUI. The .moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestListsBlock)
#include "test_lists_block.moc"
