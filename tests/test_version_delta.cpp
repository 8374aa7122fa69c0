// How a kept version is compressed against the next one a piece at a time: every kind of
// change between two versions reads back byte for byte, the usual ones take little room, and
// a damaged delta is reported rather than read wrong.
#include "io/VersionDelta.h"
#include "io/VersionStore.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <unistd.h>
#include <zstd.h>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// A blocklist of `lines` names that do not compress on their own.
std::string blocklist(int lines, const char* address = "0.0.0.0", quint32 seed = 7)
{
    // The same seed gives the same names, so two lists of equal length and seed differ in their
    // addresses alone, and a shorter list is the start of a longer one. A block that must share no
    // names with a list takes another seed.
    QRandomGenerator generator(seed);
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::string(address) + ' ' + std::to_string(generator.generate64()) + ".example\n";
    return text;
}

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// Cuts the text into lines that keep their LF, so that joining them in order gives the text back.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without another LF, find returns npos and the last byte ends the line. For "a\nb" the
        // first round takes "a\n" and the second finds no LF and takes "b". Empty text never gets
        // here, where size() - 1 would wrap around.
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// The version's bytes, given in pieces of uneven sizes, as a file read would give them.
VersionPieces piecesOf(const std::string& bytes)
{
    // The position and the turn are shared, so copies of the returned function go on from where
    // the last call stopped. The text is held by reference and must outlive them all.
    auto at = std::make_shared<std::size_t>(0);
    auto turn = std::make_shared<std::size_t>(0);
    return [&bytes, at, turn](char* out, std::size_t room) -> Result<std::size_t> {
        static constexpr std::size_t kSizes[] = {1, 4096, 70001, 1 << 20};
        // The smallest of the room offered, the bytes left and the size whose turn it is. With
        // room enough, 5,000 bytes come as 1, 4096 and 903, and the next call returns 0 for the
        // end.
        const std::size_t n = std::min({room, bytes.size() - *at, kSizes[(*turn)++ % 4]});
        std::memcpy(out, bytes.data() + *at, n);
        *at += n;
        return n;
    };
}

struct Packed
{
    std::string bytes;
    Status status;
};

// Collects the delta in memory. Each view is copied as it arrives, and the status is kept beside
// the bytes because a failed run can leave some of them behind.
Packed pack(const std::string& version, const DeltaBase& base)
{
    Packed packed;
    packed.status =
        compressAgainstBase(piecesOf(version), version.size(), base, [&](std::string_view bytes) {
            packed.bytes.append(bytes);
            return true;
        });
    return packed;
}

std::optional<QString> unpack(const std::string& packed, const std::string& base, std::string& out,
                              std::size_t size)
{
    // The output is written straight into this buffer, so it must have the version's full size
    // beforehand. No value returned means success; otherwise it is the message of the failure.
    out.assign(size, '\0');
    return decompressPieces(packed, base, out.data(), out.size());
}

} // namespace

class TestVersionDelta : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBackWhateverChanged_data();
    void readsBackWhateverChanged();
    void damagedDeltaIsReported_data();
    void damagedDeltaIsReported();
    void wholeVersionReadsBackInPieces_data();
    void wholeVersionReadsBackInPieces();
    void largeWindowIsLeftToAWholeRead();
    void versionStoredByAnEarlierBuildStillReads();
};

void TestVersionDelta::readsBackWhateverChanged_data()
{
    QTest::addColumn<QByteArray>("versionBytes");
    QTest::addColumn<QByteArray>("baseBytes");
    // The most the delta may take, as a share of the version; 1 where nothing lines up.
    QTest::addColumn<double>("share");

    const std::string list = blocklist(40000);
    std::string changed = list;
    // Seven bytes replace seven, so all that follows keeps its offset.
    changed.replace(changed.size() / 2, 7, "# off\n\n");
    // A block larger than the distance a piece is looked for around where it is expected.
    const std::string block = blocklist(12000, "127.0.0.1", 11);
    // The start of a line, so that the block goes in between two lines and splits none.
    const std::size_t middle = list.find('\n', list.size() / 3) + 1;
    const std::string inserted = list.substr(0, middle) + block + list.substr(middle);
    std::vector<std::string> shuffled = linesOf(list);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    // Gets the lines in shuffled order, so that the base holds every line of the version but at
    // unrelated offsets.
    std::string sorted;
    for (const std::string& line : shuffled)
        sorted += line;
    std::string crlf;
    // Each line of the list ends in LF, so dropping the last character takes off just that.
    for (const std::string& line : linesOf(list))
        crlf += line.substr(0, line.size() - 1) + "\r\n";
    const std::string longLine = "0.0.0.0 " + std::string(300000, 'x') + ".example";

    QTest::newRow("the same") << bytes(list) << bytes(list) << 0.01;
    QTest::newRow("one line changed") << bytes(changed) << bytes(list) << 0.01;
    // The block itself is in the version only, a quarter of it: the rest still lines up.
    QTest::newRow("block removed since") << bytes(inserted) << bytes(list) << 0.25;
    // A piece at most lines up with nothing before the block is found.
    QTest::newRow("block added since") << bytes(list) << bytes(inserted) << 0.05;
    // The names are the same, but each line is two bytes longer than in the base. The shift grows
    // line by line to 80,000 bytes at the end, so the match has to be followed as it drifts.
    QTest::newRow("every address changed")
        << bytes(blocklist(40000, "127.0.0.1")) << bytes(list) << 0.4;
    QTest::newRow("sorted since") << bytes(list) << bytes(sorted) << 1.0;
    // One byte more per line, a shift that reaches 40,000 bytes.
    QTest::newRow("line breaks changed") << bytes(crlf) << bytes(list) << 0.4;
    QTest::newRow("a line longer than a piece") << bytes(longLine) << bytes(list) << 1.0;
    QTest::newRow("no break at the end")
        << bytes(list.substr(0, list.size() - 1)) << bytes(list) << 0.01;
    QTest::newRow("empty version") << bytes(std::string()) << bytes(list) << 1.0;
    QTest::newRow("empty base") << bytes(list) << bytes(std::string()) << 1.0;
    QTest::newRow("both empty") << bytes(std::string()) << bytes(std::string()) << 1.0;
}

void TestVersionDelta::readsBackWhateverChanged()
{
    QFETCH(QByteArray, versionBytes);
    QFETCH(QByteArray, baseBytes);
    QFETCH(double, share);
    const std::string version = versionBytes.toStdString();
    const std::string base = baseBytes.toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"base"_qs);
    writeBytes(path, baseBytes);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Read from memory, and from a file a stretch at a time: the same bytes either way.
    const Packed fromMemory = pack(version, MemoryBase(base));
    // The base is read through the descriptor while packing, so it may be closed only after this
    // call.
    const Packed fromFile = pack(version, FileBase(fd, base.size()));
    ::close(fd);
    QVERIFY(fromMemory.status.ok());
    QVERIFY(fromFile.status.ok());
    // The delta must depend on the base's contents alone, not on the stretches in which they were
    // read.
    QVERIFY(fromMemory.bytes == fromFile.bytes);
    // Holds for the empty version as well: even that has to be recognisable as a delta in pieces.
    QVERIFY(isPieceDelta(fromMemory.bytes));

    std::string out;
    const std::optional<QString> failed = unpack(fromMemory.bytes, base, out, version.size());
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
    QVERIFY(out == version);
    // The floor of 200 bytes is for tiny versions. An empty one would otherwise be allowed 0
    // bytes, though its delta may still need some to say what it is.
    QVERIFY2(double(fromMemory.bytes.size()) <= std::max(share * double(version.size()), 200.0),
             qPrintable(u"%1 bytes for %2"_qs.arg(fromMemory.bytes.size()).arg(version.size())));
}

// The offset is the byte to damage or, for the cut, the number of bytes left. The offsets go with
// the layout of the delta, so a change of that layout moves what each row hits.
void TestVersionDelta::damagedDeltaIsReported_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("cut");
    QTest::newRow("piece's name") << 0 << false;
    QTest::newRow("prefix offset") << 19 << false;
    QTest::newRow("inside a frame") << 60 << false;
    QTest::newRow("cut short") << 40 << true;
}

void TestVersionDelta::damagedDeltaIsReported()
{
    QFETCH(int, at);
    QFETCH(bool, cut);
    const std::string base = blocklist(20000);
    std::string version = base;
    // Adds 22 bytes near the start, so nearly all of the version lies 22 bytes further on than in
    // the base.
    version.insert(1000, "0.0.0.0 added.example\n");
    Packed packed = pack(version, MemoryBase(base));
    QVERIFY(packed.status.ok());
    if (cut)
        packed.bytes.resize(std::size_t(at));
    else
        packed.bytes[std::size_t(at)] = char(packed.bytes[std::size_t(at)] ^ 0x40);
    std::string out;
    // The base and the size passed in are the right ones, so the damage is all there is to report.
    QVERIFY(unpack(packed.bytes, base, out, version.size()).has_value());
}

void TestVersionDelta::wholeVersionReadsBackInPieces_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("compressed on its own") << false;
    QTest::newRow("kept as it is") << true;
}

void TestVersionDelta::wholeVersionReadsBackInPieces()
{
    QFETCH(bool, raw);
    const std::string version = blocklist(30000);
    std::string packed;
    if (raw) {
        // Room for the header comes first, as writeRawHeader fills bytes that are already there;
        // the version follows unchanged.
        packed.resize(kRawHeaderSize);
        writeRawHeader(packed.data(), version.size());
        packed += version;
    } else {
        QVERIFY(compressWhole(piecesOf(version), version.size(), [&](std::string_view bytes) {
                    packed.append(bytes);
                    return true;
                }).ok());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"1.zst"_qs);
    // Opens the file anew on each call, so it sees what was last written there. It returns either
    // the error or the count of 0 that marks the end, and bytes read before an error stay in the
    // output.
    const auto readAll = [&](std::string& out) -> Result<std::size_t> {
        FrameReader reader;
        if (const std::optional<QString> failed = reader.open(path))
            return makeError(*failed);
        char piece[5000];
        for (;;) {
            const Result<std::size_t> got = reader.read(piece, sizeof piece);
            if (!got || *got == 0)
                return got;
            out.append(piece, *got);
        }
    };
    writeBytes(path, QByteArray::fromStdString(packed));
    std::string out;
    QVERIFY(readAll(out).ok());
    QVERIFY(out == version);

    // Cut short, it says so instead of ending early.
    writeBytes(path, QByteArray::fromStdString(packed.substr(0, packed.size() / 2)));
    out.clear();
    QVERIFY(!readAll(out).ok());
}

void TestVersionDelta::largeWindowIsLeftToAWholeRead()
{
    const std::string version = blocklist(100000);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Asks for a window of 16 MiB. The length of the list matters too: zstd shrinks the window to
    // fit a source whose size it knows, so a much shorter text would not give a large one.
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 24);
    // The bound is the most that zstd can need for this input; the string is then cut to what was
    // used.
    std::string packed(ZSTD_compressBound(version.size()), '\0');
    packed.resize(
        ZSTD_compress2(context, packed.data(), packed.size(), version.data(), version.size()));
    ZSTD_freeCCtx(context);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"1.zst"_qs);
    writeBytes(path, QByteArray::fromStdString(packed));
    FrameReader reader;
    // The refusal has to come on opening, before any bytes have been handed out.
    QVERIFY(reader.open(path).has_value());
}

void TestVersionDelta::versionStoredByAnEarlierBuildStillReads()
{
    // Versions used to be one frame compressed against all of the next version.
    QTemporaryDir dir;
    VersionStore store(dir.path());
    const std::string older = blocklist(20000);
    std::string newer = older;
    newer.insert(5000, "0.0.0.0 added.example\n");
    QVERIFY(store.keep(older, u"save"_qs, 1, {}).ok());
    QVERIFY(store.keep(newer, u"save"_qs, 2, {}).ok());
    // Makes sure that the first version does lean on the second, since the frame put in its place
    // below can be read only with the second at hand.
    QCOMPARE(store.versions()->front().base, 2);

    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // A window of 8 MiB spans both versions, well under 1 MB each, so that matches can reach back
    // through the whole prefix.
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 23);
    // The prefix is referenced, not copied, and serves the next frame only, so the newer text must
    // stay unchanged until the compression is done. Reading the frame takes the very same bytes.
    ZSTD_CCtx_refPrefix(context, newer.data(), newer.size());
    std::string packed(ZSTD_compressBound(older.size()), '\0');
    packed.resize(
        ZSTD_compress2(context, packed.data(), packed.size(), older.data(), older.size()));
    ZSTD_freeCCtx(context);
    // Replaces the file alone and leaves the store's record of the version as it was, so the read
    // below has to cope with a frame that is not in pieces.
    writeBytes(store.versionPath(1), QByteArray::fromStdString(packed));
    const Result<std::string> read = store.read(1);
    QVERIFY(read.ok());
    QVERIFY(*read == older);
}

// Runs with a core application only, as no test here needs a window or a display.
QTEST_GUILESS_MAIN(TestVersionDelta)
#include "test_version_delta.moc"
