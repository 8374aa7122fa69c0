#include "io/VersionDelta.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <QFile>
#include <unistd.h>
#include <zstd.h>

namespace trellowind {

namespace {

// A piece of the version is compressed at a time, against the stretch of the base from
// kBefore bytes before where it lines up to kAfter bytes beyond its length: lines added or
// removed inside a piece shift the rest of it by up to that much.
constexpr std::size_t kPiece = std::size_t(64) << 10;
constexpr std::size_t kBefore = std::size_t(16) << 10;
constexpr std::size_t kAfter = std::size_t(48) << 10;
// How far either side of where a piece is expected its first lines are looked for.
constexpr std::size_t kSearch = std::size_t(64) << 10;
constexpr std::size_t kRegion = kSearch + kPiece + kSearch;
static_assert(kRegion >= kBefore + kPiece + kAfter);
// The first lines of a piece, looked for in the base: long enough to be found only where
// they are, short enough that an edit seldom falls in them.
constexpr std::size_t kAnchorMin = 48;
constexpr std::size_t kAnchorMax = 1024;
// Searches of the whole base, each a read of all of it: enough for a block added or removed
// here and there, few enough that a sorted file, where nothing lines up, costs little.
constexpr int kWideSearches = 2;
// A piece whose frame is larger than this part of it did not line up.
constexpr std::size_t kPoorShare = 4;
// After this many such pieces in a row, a piece whose first lines are not found nearby is
// compressed on its own: a prefix that matches nothing only costs the time to index it.
constexpr int kPoorRunAlone = 2;
// The window of a piece's frame spans its prefix and the piece.
constexpr int kPieceWindowLog = 18;
static_assert((std::size_t(1) << kPieceWindowLog) >= kBefore + kPiece + kAfter + kPiece);
// The window of a version compressed whole: small, so that it reads back a piece at a time.
constexpr int kWholeWindowLog = 17;
constexpr int kLevel = 1;
// Read back with a window of at most this: FrameReader's memory.
constexpr std::uint64_t kLargestStreamedWindow = std::uint64_t(1) << 20;
constexpr std::size_t kReadBlock = std::size_t(32) << 10;

// Before each piece's frame, a skippable frame (zstd skips it) that names its prefix:
// magic, payload size, tag, the prefix's offset in the base and its length, little-endian.
// A piece the base holds as it is is named the same way, with no frame after it.
constexpr std::uint32_t kMarkerMagic = 0x184D2A5B;
constexpr char kMarkerTag[4] = {'T', 'W', 'P', '1'};
constexpr char kCopyTag[4] = {'T', 'W', 'C', '1'};
constexpr std::uint32_t kRawMagic = 0x184D2A5A;
constexpr char kRawTag[4] = {'T', 'W', 'R', '1'};
constexpr std::size_t kMarkerPayload = 4 + 8 + 8;
constexpr std::size_t kMarkerSize = 8 + kMarkerPayload;

void putLittle(char* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t little(const char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

struct FreeCCtx
{
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

struct FreeDCtx
{
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// At kLevel, with a window of 2^windowLog; null when out of memory.
std::unique_ptr<ZSTD_CCtx, FreeCCtx> compressor(int windowLog)
{
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    if (!context)
        return context;
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel);
    // Each frame carries a checksum of its content, so a damaged version is found on reading.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
    return context;
}

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

Error cancelled()
{
    return makeError(u"Stopped"_qs, ErrorKind::Cancelled);
}

Error zstdError(std::size_t code)
{
    return makeError(QString::fromUtf8(ZSTD_getErrorName(code)));
}

Error unreadableBase()
{
    return makeError(u"The next version could not be read."_qs);
}

// The first whole lines of a piece, at least kAnchorMin bytes of them where there are.
std::string_view anchorOf(std::string_view piece)
{
    if (piece.size() <= kAnchorMin)
        return piece;
    const std::size_t limit = std::min(piece.size(), kAnchorMax);
    const void* end = std::memchr(piece.data() + kAnchorMin - 1, '\n', limit - (kAnchorMin - 1));
    return piece.substr(0, end ? std::size_t(static_cast<const char*>(end) - piece.data()) + 1
                               : limit);
}

std::size_t distance(std::size_t a, std::size_t b)
{
    return a > b ? a - b : b - a;
}

// Where `needle` is in `hay` nearest to `near`; npos when nowhere.
std::size_t nearest(std::string_view hay, std::string_view needle, std::size_t near)
{
    std::size_t best = std::string_view::npos;
    std::size_t from = 0;
    while (from + needle.size() <= hay.size()) {
        const void* found =
            ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
        if (!found)
            break;
        const auto at = std::size_t(static_cast<const char*>(found) - hay.data());
        if (best == std::string_view::npos || distance(at, near) < distance(best, near))
            best = at;
        if (at >= near)
            break;
        from = at + 1;
    }
    return best;
}

// Where `needle` first is in all of `base`, read through `room`.
Result<std::optional<std::uint64_t>> searchAll(const DeltaBase& base, std::string_view needle,
                                               char* room, std::size_t roomSize)
{
    const std::uint64_t size = base.size();
    // Consecutive reads overlap by less than the needle, so that none is missed between them.
    const std::size_t step = roomSize - needle.size() + 1;
    for (std::uint64_t from = 0; from + needle.size() <= size; from += step) {
        const auto length = std::size_t(std::min<std::uint64_t>(roomSize, size - from));
        if (!base.read(from, room, length))
            return unreadableBase();
        if (const void* found = ::memmem(room, length, needle.data(), needle.size()))
            return std::optional<std::uint64_t>(
                from + std::uint64_t(static_cast<const char*>(found) - room));
        if (from + length >= size)
            break;
    }
    return std::optional<std::uint64_t>();
}

// The window a zstd frame declares (RFC 8878, 3.1.1.1), from its first six bytes; nothing for
// any other frame. A single-segment frame's window is its whole content.
std::optional<std::uint64_t> windowOf(const char* head)
{
    if (little(head, 4) != ZSTD_MAGICNUMBER)
        return std::nullopt;
    const auto descriptor = static_cast<unsigned char>(head[4]);
    if (descriptor & 0x20)
        return std::numeric_limits<std::uint64_t>::max();
    const auto window = static_cast<unsigned char>(head[5]);
    const std::uint64_t base = std::uint64_t(1) << (10 + (window >> 3));
    return base + base / 8 * (window & 7);
}

} // namespace

bool MemoryBase::read(std::uint64_t offset, char* out, std::size_t size) const
{
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    if (size > 0)
        std::memcpy(out, m_bytes.data() + offset, size);
    return true;
}

bool FileBase::read(std::uint64_t offset, char* out, std::size_t size) const
{
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

Status compressAgainstBase(const VersionPieces& next, std::uint64_t size, const DeltaBase& base,
                           const PackedSink& sink, const std::atomic<bool>* stop)
{
    const std::unique_ptr<ZSTD_CCtx, FreeCCtx> context = compressor(kPieceWindowLog);
    if (!context)
        return makeError(u"Out of memory"_qs);
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    const auto region = std::make_unique_for_overwrite<char[]>(kRegion);
    const std::size_t outRoom = ZSTD_compressBound(kPiece);
    const auto out = std::make_unique_for_overwrite<char[]>(outRoom);
    const std::uint64_t baseSize = base.size();
    std::size_t held = 0;
    bool ended = false;
    bool framed = false;
    // Where in the base the next piece is thought to begin: where the last one began, plus its
    // length as the base's size compares with the version's (an address changed on every line
    // shifts them alike).
    std::uint64_t expected = 0;
    int wideLeft = kWideSearches;
    int poorRun = 0;
    const auto emit = [&](const char* tag, std::uint64_t offset, std::uint64_t bytes) {
        char marker[kMarkerSize];
        putLittle(marker, kMarkerMagic, 4);
        putLittle(marker + 4, kMarkerPayload, 4);
        std::memcpy(marker + 8, tag, 4);
        putLittle(marker + 12, offset, 8);
        putLittle(marker + 20, bytes, 8);
        return sink(std::string_view(marker, kMarkerSize));
    };
    // The copy named last, not yet given to `sink`: offset and length.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pendingCopy;
    for (;;) {
        if (stopped(stop))
            return cancelled();
        while (!ended && held < kPiece) {
            const Result<std::size_t> got = next(piece.get() + held, kPiece - held);
            if (!got)
                return got.error();
            ended = *got == 0;
            held += *got;
        }
        if (held == 0 && framed)
            break;
        // A piece ends with a line, unless a single line fills it.
        std::size_t length = held;
        if (!ended)
            if (const void* end = ::memrchr(piece.get(), '\n', held))
                length = std::size_t(static_cast<const char*>(end) - piece.get()) + 1;
        const std::string_view text(piece.get(), length);

        const auto advance = [&] {
            framed = true;
            if (held > length)
                std::memmove(piece.get(), piece.get() + length, held - length);
            held -= length;
        };

        // Most pieces of a version are in the next one as they are, where the last piece
        // ended: named, not compressed.
        std::optional<std::uint64_t> copied;
        if (length > 0 && expected + length <= baseSize) {
            if (!base.read(expected, region.get(), length))
                return unreadableBase();
            if (std::memcmp(region.get(), text.data(), length) == 0)
                copied = expected;
        }
        std::optional<std::uint64_t> at;
        const std::string_view anchor = anchorOf(text);
        if (!copied && baseSize > 0 && !anchor.empty()) {
            const std::uint64_t from = expected > kSearch ? expected - kSearch : 0;
            const std::uint64_t to = std::min(baseSize, expected + length + kSearch);
            if (from < to) {
                if (!base.read(from, region.get(), std::size_t(to - from)))
                    return unreadableBase();
                const std::size_t found =
                    nearest(std::string_view(region.get(), std::size_t(to - from)), anchor,
                            std::size_t(expected - from));
                if (found != std::string_view::npos) {
                    at = from + found;
                    if (*at + length <= to &&
                        std::memcmp(region.get() + found, text.data(), length) == 0)
                        copied = at;
                }
            }
            // Far from where it was expected, after a piece that lined up with nothing: a block
            // of lines was added or removed before it.
            if (!at && poorRun > 0 && wideLeft > 0) {
                --wideLeft;
                Result<std::optional<std::uint64_t>> found =
                    searchAll(base, anchor, region.get(), kRegion);
                if (!found)
                    return found.error();
                at = *found;
            }
        }
        if (copied) {
            // Pieces copied one after the other from one stretch are named once.
            if (pendingCopy && pendingCopy->first + pendingCopy->second == *copied) {
                pendingCopy->second += length;
            } else {
                if (pendingCopy && !emit(kCopyTag, pendingCopy->first, pendingCopy->second))
                    return cancelled();
                pendingCopy.emplace(*copied, length);
            }
            poorRun = 0;
            expected = *copied + length;
            advance();
            continue;
        }
        const std::uint64_t start = at.value_or(std::min(expected, baseSize));
        std::uint64_t prefixFrom = 0;
        std::uint64_t prefixLength = 0;
        if (baseSize > 0 && (at || poorRun < kPoorRunAlone)) {
            prefixFrom = start > kBefore ? start - kBefore : 0;
            const std::uint64_t prefixTo = std::min(baseSize, start + length + kAfter);
            prefixLength = prefixTo > prefixFrom ? prefixTo - prefixFrom : 0;
            if (prefixLength == 0)
                prefixFrom = 0;
            else if (!base.read(prefixFrom, region.get(), std::size_t(prefixLength)))
                return unreadableBase();
        }

        ZSTD_CCtx_reset(context.get(), ZSTD_reset_session_only);
        if (prefixLength > 0)
            ZSTD_CCtx_refPrefix(context.get(), region.get(), std::size_t(prefixLength));
        const std::size_t packed =
            ZSTD_compress2(context.get(), out.get(), outRoom, text.data(), text.size());
        if (ZSTD_isError(packed))
            return zstdError(packed);
        if (pendingCopy && !emit(kCopyTag, pendingCopy->first, pendingCopy->second))
            return cancelled();
        pendingCopy.reset();
        if (!emit(kMarkerTag, prefixFrom, prefixLength) ||
            !sink(std::string_view(out.get(), packed)))
            return cancelled();
        poorRun = packed * kPoorShare > length ? poorRun + 1 : 0;
        expected = start + (size > 0 ? std::uint64_t(length) * baseSize / size : length);
        advance();
    }
    if (pendingCopy && !emit(kCopyTag, pendingCopy->first, pendingCopy->second))
        return cancelled();
    return {};
}

Status compressWhole(const VersionPieces& next, std::uint64_t size, const PackedSink& sink,
                     const std::atomic<bool>* stop)
{
    const std::unique_ptr<ZSTD_CCtx, FreeCCtx> context = compressor(kWholeWindowLog);
    if (!context)
        return makeError(u"Out of memory"_qs);
    ZSTD_CCtx_setPledgedSrcSize(context.get(), size);
    const auto in = std::make_unique_for_overwrite<char[]>(kPiece);
    const std::size_t outSize = ZSTD_CStreamOutSize();
    const auto out = std::make_unique_for_overwrite<char[]>(outSize);
    for (;;) {
        if (stopped(stop))
            return cancelled();
        const Result<std::size_t> got = next(in.get(), kPiece);
        if (!got)
            return got.error();
        const bool end = *got == 0;
        ZSTD_inBuffer input{in.get(), *got, 0};
        for (;;) {
            ZSTD_outBuffer output{out.get(), outSize, 0};
            const std::size_t left = ZSTD_compressStream2(context.get(), &output, &input,
                                                          end ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left))
                return zstdError(left);
            if (output.pos > 0 && !sink(std::string_view(out.get(), output.pos)))
                return cancelled();
            if (end ? left == 0 : input.pos == input.size)
                break;
        }
        if (end)
            return {};
    }
}

void writeRawHeader(char* out, std::uint64_t length)
{
    putLittle(out, kRawMagic, 4);
    putLittle(out + 4, kRawHeaderSize - 8, 4);
    std::memcpy(out + 8, kRawTag, 4);
    putLittle(out + 12, 0, 4);
    putLittle(out + 16, length, 8);
}

std::optional<std::uint64_t> rawLength(std::string_view head)
{
    if (head.size() < kRawHeaderSize || little(head.data(), 4) != kRawMagic ||
        little(head.data() + 4, 4) != kRawHeaderSize - 8 ||
        std::memcmp(head.data() + 8, kRawTag, 4) != 0)
        return std::nullopt;
    return little(head.data() + 16, 8);
}

bool isPieceDelta(std::string_view packed)
{
    return packed.size() >= 4 && little(packed.data(), 4) == kMarkerMagic;
}

std::optional<QString> decompressPieces(std::string_view packed, std::string_view base, char* out,
                                        std::size_t size)
{
    const std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
    if (!context)
        return u"out of memory"_qs;
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPieceWindowLog);
    std::size_t at = 0;
    std::size_t made = 0;
    while (at < packed.size()) {
        const char* marker = packed.data() + at;
        if (packed.size() - at < kMarkerSize || little(marker, 4) != kMarkerMagic ||
            little(marker + 4, 4) != kMarkerPayload)
            return u"a piece is not named"_qs;
        const bool copy = std::memcmp(marker + 8, kCopyTag, 4) == 0;
        if (!copy && std::memcmp(marker + 8, kMarkerTag, 4) != 0)
            return u"a piece is not named"_qs;
        const std::uint64_t from = little(marker + 12, 8);
        const std::uint64_t length = little(marker + 20, 8);
        if (from > base.size() || length > base.size() - from)
            return u"a piece names bytes the next version does not have"_qs;
        at += kMarkerSize;
        if (copy) {
            if (length > size - made)
                return u"longer than kept"_qs;
            std::memcpy(out + made, base.data() + from, std::size_t(length));
            made += std::size_t(length);
            continue;
        }
        const std::size_t frame =
            ZSTD_findFrameCompressedSize(packed.data() + at, packed.size() - at);
        if (ZSTD_isError(frame))
            return QString::fromUtf8(ZSTD_getErrorName(frame));
        ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
        if (length > 0)
            ZSTD_DCtx_refPrefix(context.get(), base.data() + from, std::size_t(length));
        const std::size_t got =
            ZSTD_decompressDCtx(context.get(), out + made, size - made, packed.data() + at, frame);
        if (ZSTD_isError(got))
            return QString::fromUtf8(ZSTD_getErrorName(got));
        made += got;
        at += frame;
    }
    if (made != size)
        return u"short"_qs;
    return std::nullopt;
}

struct FrameReader::State
{
    int fd = -1;
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> context;
    std::unique_ptr<char[]> input;
    std::size_t inputSize = 0;
    std::size_t inputPos = 0;
    bool fileEnded = false;
    bool frameEnded = false;
    // Raw: the bytes still to come, read as they are.
    std::optional<std::uint64_t> rawLeft;

    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

FrameReader::FrameReader() : m_state(std::make_unique<State>()) {}
FrameReader::~FrameReader() = default;

std::optional<QString> FrameReader::open(const QString& path)
{
    State& s = *m_state;
    s.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (s.fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    char head[kRawHeaderSize];
    const ssize_t n = ::pread(s.fd, head, sizeof head, 0);
    if (n == ssize_t(sizeof head))
        s.rawLeft = rawLength(std::string_view(head, sizeof head));
    if (s.rawLeft) {
        if (::lseek(s.fd, off_t(kRawHeaderSize), SEEK_SET) < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        ::posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> window = n >= 6 ? windowOf(head) : std::nullopt;
    if (!window)
        return u"not a whole compressed version"_qs;
    if (*window > kLargestStreamedWindow)
        return u"compressed with a large window"_qs;
    s.context.reset(ZSTD_createDCtx());
    s.input = std::make_unique_for_overwrite<char[]>(kReadBlock);
    if (!s.context)
        return u"out of memory"_qs;
    ::posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::nullopt;
}

Result<std::size_t> FrameReader::read(char* out, std::size_t room)
{
    State& s = *m_state;
    if (s.rawLeft) {
        std::size_t got = 0;
        const auto want = std::size_t(std::min<std::uint64_t>(room, *s.rawLeft));
        while (got < want) {
            const ssize_t n = ::read(s.fd, out + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return makeError(QString::fromLocal8Bit(std::strerror(errno)));
            if (n == 0)
                return makeError(u"the version ends early"_qs);
            got += std::size_t(n);
        }
        *s.rawLeft -= got;
        return got;
    }
    ZSTD_outBuffer output{out, room, 0};
    while (output.pos < output.size && !s.frameEnded) {
        if (s.inputPos == s.inputSize && !s.fileEnded) {
            ssize_t n = 0;
            do
                n = ::read(s.fd, s.input.get(), kReadBlock);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                return makeError(QString::fromLocal8Bit(std::strerror(errno)));
            s.fileEnded = n == 0;
            s.inputSize = std::size_t(n);
            s.inputPos = 0;
        }
        ZSTD_inBuffer input{s.input.get(), s.inputSize, s.inputPos};
        const std::size_t before = output.pos;
        const std::size_t left = ZSTD_decompressStream(s.context.get(), &output, &input);
        if (ZSTD_isError(left))
            return zstdError(left);
        s.inputPos = input.pos;
        if (left == 0)
            s.frameEnded = true;
        else if (s.fileEnded && s.inputPos == s.inputSize && output.pos == before)
            return makeError(u"the compressed version ends early"_qs);
    }
    return output.pos;
}

} // namespace trellowind
