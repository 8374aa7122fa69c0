#include "io/VersionStore.h"

#include "common/ByteBuffer.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "io/VersionDelta.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace trellowind {

namespace {

const QByteArray kIndexHeader = "trellowind-history 1";
// A version compressed against the next newer one needs that one to be read: at most this many
// steps lead from any version to one compressed on its own.
constexpr int kLongestChain = 8;
// What a version is read and copied by at a time: a few of these are all the memory keeping a
// version takes, whatever the file's size.
constexpr std::size_t kStageBlock = std::size_t(64) << 10;
// What a version's file is written by at a time: these writers run beside the command's.
constexpr std::size_t kVersionWriteBuffer = std::size_t(64) << 10;

Error damagedIndex(const QString& path, int line)
{
    return makeError(u"The history index %1 is damaged (line %2); the history was left as it "
                     "is."_qs.arg(QDir::toNativeSeparators(path))
                         .arg(line));
}

Error damagedVersion(int number, const QString& path, const QString& why)
{
    return makeError(
        u"Version %1 of the history (%2) is damaged: %3. Nothing was changed."_qs.arg(number).arg(
            QDir::toNativeSeparators(path), why));
}

QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

// VersionStore::fingerprintOf, fed a piece at a time.
class Fingerprint
{
public:
    explicit Fingerprint(std::uint64_t size) : m_hash(size) {}

    void add(std::string_view bytes)
    {
        const char* at = bytes.data();
        std::size_t left = bytes.size();
        while (m_pending > 0 && m_pending < 8 && left > 0) {
            m_tail[m_pending++] = *at++;
            --left;
        }
        if (m_pending == 8) {
            fold(m_tail);
            m_pending = 0;
        }
        for (; left >= 8; at += 8, left -= 8)
            fold(at);
        if (left > 0) {
            std::memcpy(m_tail + m_pending, at, left);
            m_pending += left;
        }
    }

    std::uint64_t finish() const
    {
        std::uint64_t tail = 0;
        std::memcpy(&tail, m_tail, m_pending);
        std::uint64_t hash = (std::rotl(m_hash, 5) ^ tail) * kMultiplier;
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        hash *= 0xc4ceb9fe1a85ec53ull;
        hash ^= hash >> 33;
        return hash;
    }

private:
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

    void fold(const char* eight)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, eight, 8);
        m_hash = (std::rotl(m_hash, 5) ^ word) * kMultiplier;
    }

    std::uint64_t m_hash;
    char m_tail[8] = {};
    std::size_t m_pending = 0;
};

// An error text, or nothing when `packed` held exactly `bytes.size()` bytes, now in `bytes`.
std::optional<QString> decompress(std::string_view packed, char* out, std::size_t size,
                                  std::string_view prefix)
{
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context)
        return u"out of memory"_qs;
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, 30);
    // A version kept whole reads the same with a prefix: its frame never refers to one.
    if (!prefix.empty())
        ZSTD_DCtx_refPrefix(context, prefix.data(), prefix.size());
    const std::size_t got = ZSTD_decompressDCtx(context, out, size, packed.data(), packed.size());
    ZSTD_freeDCtx(context);
    if (ZSTD_isError(got))
        return QString::fromUtf8(ZSTD_getErrorName(got));
    if (got != size)
        return u"short"_qs;
    return std::nullopt;
}

// The bytes of `v`, a version kept whole, from its file at `path`. In large blocks the process
// may have touched already (ByteBuffer): filling fresh pages one fault at a time costs more
// than decompressing them.
std::optional<QString> readWholeVersion(const QString& path, const KeptVersion& v,
                                        ByteBuffer& bytes)
{
    // Mapped: the file's pages are in the cache since the write that kept it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return u"not a whole compressed version"_qs;
    }
    const auto length = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return QString::fromLocal8Bit(std::strerror(errno));
    const std::string_view packed(static_cast<const char*>(mapped), length);
    std::optional<QString> failed;
    if (const std::optional<std::uint64_t> raw = rawLength(packed)) {
        if (*raw != v.size || packed.size() - kRawHeaderSize != v.size) {
            failed = u"not a whole version"_qs;
        } else {
            bytes.resize(static_cast<std::size_t>(v.size));
            std::memcpy(bytes.data(), packed.data() + kRawHeaderSize, bytes.size());
        }
    } else if (ZSTD_getFrameContentSize(packed.data(), packed.size()) != v.size) {
        failed = u"not a whole compressed version"_qs;
    } else {
        bytes.resize(static_cast<std::size_t>(v.size));
        failed = decompress(packed, bytes.data(), bytes.size(), {});
    }
    ::munmap(mapped, length);
    if (failed)
        return failed;
    if (VersionStore::fingerprintOf(view(bytes)) != v.fingerprint)
        return u"its content does not match the index"_qs;
    return std::nullopt;
}

} // namespace

VersionStore::VersionStore(QString directory) : m_directory(std::move(directory)) {}

QString VersionStore::indexPath() const
{
    return QDir(m_directory).filePath(u"index"_qs);
}

QString VersionStore::versionPath(int number) const
{
    return QDir(m_directory).filePath(QString::number(number) + u".zst"_qs);
}

std::uint64_t VersionStore::fingerprintOf(std::string_view bytes)
{
    // Eight bytes at a time, each folded in with a multiply, then mixed (MurmurHash3's
    // finaliser): only ever compared with the fingerprint of another version, beside its size.
    Fingerprint fingerprint(bytes.size());
    fingerprint.add(bytes);
    return fingerprint.finish();
}

std::uint64_t VersionStore::lineCount(std::string_view bytes)
{
    const auto breaks = static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    return breaks + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

Result<VersionStore::Index> VersionStore::loadIndex() const
{
    Index index;
    std::string text;
    ReadError error;
    if (!readWholeFile(indexPath(), text, &error)) {
        if (error.notFound)
            return index;
        return makeError(u"Cannot read the history index %1: %2"_qs.arg(
            QDir::toNativeSeparators(indexPath()), error.reason));
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    if (lines.size() < 3 || lines[0] != kIndexHeader || !lines.back().isEmpty())
        return damagedIndex(indexPath(), 1);
    bool nextOk = false;
    bool positionOk = false;
    if (lines[1].startsWith("next "))
        index.next = lines[1].mid(5).toInt(&nextOk);
    if (lines[2].startsWith("position "))
        index.position = lines[2].mid(9).toInt(&positionOk);
    if (!nextOk || index.next < 1)
        return damagedIndex(indexPath(), 2);
    if (!positionOk || index.position < 0)
        return damagedIndex(indexPath(), 3);
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        KeptVersion v;
        bool ok[7] = {};
        if (fields.size() == 8) {
            v.number = fields[0].toInt(&ok[0]);
            v.timeMs = fields[1].toLongLong(&ok[1]);
            v.lines = fields[2].toULongLong(&ok[2]);
            v.size = fields[3].toULongLong(&ok[3]);
            v.stored = fields[4].toULongLong(&ok[4]);
            v.fingerprint = fields[5].toULongLong(&ok[5], 16);
            v.base = fields[6].toInt(&ok[6]);
            v.command = QString::fromUtf8(fields[7]);
        }
        const bool ordered = index.versions.empty() || index.versions.back().number < v.number;
        // A version is only ever compressed against a newer one.
        const bool baseOk = v.base == 0 || (v.base > v.number && v.base < index.next);
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || v.number < 1 ||
            v.number >= index.next || !ordered || !baseOk)
            return damagedIndex(indexPath(), int(i) + 1);
        index.versions.push_back(std::move(v));
    }
    return index;
}

Status VersionStore::saveIndex(const Index& index) const
{
    QByteArray text = kIndexHeader + '\n';
    text += "next " + QByteArray::number(index.next) + '\n';
    text += "position " + QByteArray::number(index.position) + '\n';
    for (const KeptVersion& v : index.versions) {
        text += QByteArray::number(v.number) + '\t' + QByteArray::number(v.timeMs) + '\t' +
                QByteArray::number(v.lines) + '\t' + QByteArray::number(v.size) + '\t' +
                QByteArray::number(v.stored) + '\t' + QByteArray::number(v.fingerprint, 16) + '\t' +
                QByteArray::number(v.base) + '\t' + oneLine(v.command).toUtf8() + '\n';
    }
    return writeFileSafely(
        indexPath(), std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

Result<std::vector<KeptVersion>> VersionStore::versions() const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    return std::move(index.versions);
}

Result<int> VersionStore::position() const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    return index.position;
}

Status VersionStore::setPosition(int number)
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    index.position = number;
    return saveIndex(index);
}

StagedVersion::StagedVersion() = default;
StagedVersion::StagedVersion(StagedVersion&&) noexcept = default;
StagedVersion& StagedVersion::operator=(StagedVersion&&) noexcept = default;
StagedVersion::~StagedVersion() = default;
StoredPrevious::StoredPrevious() = default;
StoredPrevious::StoredPrevious(StoredPrevious&&) noexcept = default;
StoredPrevious& StoredPrevious::operator=(StoredPrevious&&) noexcept = default;
StoredPrevious::~StoredPrevious() = default;

bool StagedVersion::adopt(StoredPrevious kept)
{
    if (missing || !kept.done || kept.next != number)
        return false;
    // Compressed against other bytes, the version could not be read back.
    if (kept.file && (kept.size != size || kept.against != fingerprint ||
                      (kept.stamp.exists && kept.stamp != stamp)))
        return false;
    previous = std::move(kept);
    return true;
}

Result<StagedVersion> VersionStore::stage(const std::function<Result<std::string_view>()>& next,
                                          std::uint64_t size, const std::atomic<bool>* stop) const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    StagedVersion staged;
    staged.number = indexResult->next;
    staged.size = size;
    QDir().mkpath(m_directory);
    staged.file = std::make_unique<SafeFileWriter>(versionPath(staged.number));
    staged.file->setBufferSize(kVersionWriteBuffer);
    if (!staged.file->open())
        return writeErrorToError(staged.file->error());
    // Kept as it is: the write waits for this copy, and the next write stores it against its
    // successor, or compresses it on its own (storePreviousAgainst).
    char header[kRawHeaderSize];
    writeRawHeader(header, size);
    if (!staged.file->write(std::string_view(header, sizeof header)))
        return writeErrorToError(staged.file->error());
    staged.stored = sizeof header;
    Fingerprint fingerprint(size);
    std::uint64_t read = 0;
    char last = '\n';
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return makeError(u"Stopped"_qs, ErrorKind::Cancelled);
        const Result<std::string_view> block = next();
        if (!block)
            return block.error();
        if (block->empty())
            break;
        read += block->size();
        if (read > size)
            return makeError(u"The file changed while it was read."_qs);
        fingerprint.add(*block);
        staged.lines += static_cast<std::uint64_t>(std::count(block->begin(), block->end(), '\n'));
        last = block->back();
        if (!staged.file->write(*block))
            return writeErrorToError(staged.file->error());
        staged.stored += block->size();
    }
    if (read != size)
        return makeError(u"The file changed while it was read."_qs);
    staged.lines += size > 0 && last != '\n' ? 1 : 0;
    staged.fingerprint = fingerprint.finish();
    // On the disk before the write it stands beside goes on: recording it then only renames.
    if (!staged.file->sync())
        return writeErrorToError(staged.file->error());
    return staged;
}

Result<StagedVersion> VersionStore::stageBytes(std::string_view bytes) const
{
    std::size_t at = 0;
    return stage(
        [&]() -> Result<std::string_view> {
            const std::string_view block = bytes.substr(at, kStageBlock);
            at += block.size();
            return block;
        },
        bytes.size(), nullptr);
}

namespace {

// Opens `path` for reading when it is still the regular file `before` describes; `fd` is -1
// when it is gone.
struct OpenedFile
{
    int fd = -1;
    std::uint64_t size = 0;
};

Result<OpenedFile> openStamped(const std::string& path, const FileStamp& before)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return OpenedFile();
        return makeError(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_ino) != before.inode ||
        quint64(st.st_dev) != before.device) {
        ::close(fd);
        return makeError(u"The file changed while it was read."_qs);
    }
    return OpenedFile{fd, std::uint64_t(st.st_size)};
}

} // namespace

Result<StagedVersion> VersionStore::stageFile(const std::string& path,
                                              const std::atomic<bool>* stop) const
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const FileStamp before = fileStamp(name);
    StagedVersion missing;
    missing.missing = true;
    if (!before.exists)
        return missing;
    const Result<OpenedFile> opened = openStamped(path, before);
    if (!opened)
        return opened.error();
    const int fd = opened->fd;
    if (fd < 0)
        return missing;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kStageBlock);
    Result<StagedVersion> staged = stage(
        [&]() -> Result<std::string_view> {
            std::size_t used = 0;
            while (used < kStageBlock) {
                const ssize_t n = ::read(fd, buffer.get() + used, kStageBlock - used);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return makeError(QString::fromLocal8Bit(std::strerror(errno)));
                if (n == 0)
                    break;
                used += std::size_t(n);
            }
            return std::string_view(buffer.get(), used);
        },
        opened->size, stop);
    ::close(fd);
    if (!staged)
        return staged;
    // What was read is what the stamp names only if nothing wrote the file meanwhile.
    if (fileStamp(name) != before)
        return makeError(u"The file changed while it was read."_qs);
    staged->stamp = before;
    return staged;
}

Result<int> VersionStore::record(StagedVersion staged, const QString& command, qint64 timeMs,
                                 const VersionLimits& limits, bool moving,
                                 const std::function<void()>& indexSaved)
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    const KeptVersion* same = nullptr;
    // After an undo a command replaces the version at the position, not the newest: kept again
    // as the newest, it is what the next undo brings back.
    for (const KeptVersion& v : index.versions)
        if (moving && index.position ? v.number == index.position : &v == &index.versions.back())
            same = &v;
    if (same && same->size == staged.size && same->fingerprint == staged.fingerprint) {
        staged.file.reset();
        if (index.position != 0) {
            index.position = 0;
            TW_TRY(saveIndex(index));
        }
        return 0;
    }
    if (staged.number != index.next)
        return makeError(u"The history changed while the version was read."_qs, ErrorKind::Refused);
    if (!staged.file->commit())
        return writeErrorToError(staged.file->error());
    KeptVersion v;
    v.number = index.next++;
    v.timeMs = timeMs;
    v.command = oneLine(command);
    v.lines = staged.lines;
    v.size = staged.size;
    v.stored = staged.stored;
    v.fingerprint = staged.fingerprint;
    // The newest version, stored again beside the write, if it is still the one read then.
    bool restored = false;
    StoredPrevious& previous = staged.previous;
    if (previous.file) {
        const auto at =
            std::find_if(index.versions.begin(), index.versions.end(),
                         [&](const KeptVersion& kept) { return kept.number == previous.number; });
        if (at != index.versions.end() && at->base == 0 &&
            at->fingerprint == previous.fingerprint && at->stored == previous.was &&
            (previous.base == 0 || previous.base == v.number)) {
            at->base = previous.base;
            at->stored = previous.stored;
            restored = true;
        }
    }
    index.versions.push_back(v);
    index.position = 0;

    std::vector<int> dropped;
    std::uint64_t total = 0;
    for (const KeptVersion& kept : index.versions)
        total += kept.stored;
    const auto limit = static_cast<std::size_t>(std::max(1, limits.versions));
    while (index.versions.size() > 1 && (index.versions.size() > limit || total > limits.bytes)) {
        total -= index.versions.front().stored;
        dropped.push_back(index.versions.front().number);
        index.versions.erase(index.versions.begin());
    }
    // The index no longer names them before they go: a crash in between leaves a stray
    // file, never an index entry without its version.
    TW_TRY(saveIndex(index));
    if (indexSaved)
        indexSaved();
    // The index names the newest version but one's new way before its file takes it; until
    // then the whole version there reads the same way. Should the rename fail, it still does:
    // only its size in the index is then short of the disk's.
    if (restored && std::find(dropped.begin(), dropped.end(), previous.number) == dropped.end())
        (void)previous.file->commit();
    previous.file.reset();
    for (int number : dropped)
        QFile::remove(versionPath(number));
    return v.number;
}

Result<int> VersionStore::keep(std::string_view bytes, const QString& command, qint64 timeMs,
                               const VersionLimits& limits, bool moving)
{
    Result<StagedVersion> staged = stageBytes(bytes);
    if (!staged)
        return staged.error();
    Result<StoredPrevious> previous = storePreviousAgainst(bytes);
    const bool previousDone = previous && staged->adopt(std::move(*previous));
    const Result<int> kept = record(std::move(*staged), command, timeMs, limits, moving);
    if (!kept || *kept == 0 || previousDone)
        return kept;
    TW_TRY(storeAgainstNewest());
    return kept;
}

namespace {

// The fingerprint of all of `base`, read a block at a time.
std::optional<std::uint64_t> fingerprintOfBase(const DeltaBase& base)
{
    Fingerprint fingerprint(base.size());
    const auto block = std::make_unique_for_overwrite<char[]>(kStageBlock);
    for (std::uint64_t at = 0; at < base.size(); at += kStageBlock) {
        const auto length = std::size_t(std::min<std::uint64_t>(kStageBlock, base.size() - at));
        if (!base.read(at, block.get(), length))
            return std::nullopt;
        fingerprint.add(std::string_view(block.get(), length));
    }
    return fingerprint.finish();
}

} // namespace

Result<std::uint64_t> VersionStore::storeAgain(const KeptVersion& v, const DeltaBase* base,
                                               SafeFileWriter& file,
                                               const std::atomic<bool>* stop) const
{
    // Read a piece at a time when its window allows, else whole. A version kept whole whose
    // bytes are not what the index says stays as it is; reading it says what is wrong.
    FrameReader streamed;
    ByteBuffer whole;
    std::size_t wholeAt = 0;
    const bool piecewise = !streamed.open(versionPath(v.number));
    if (!piecewise && readWholeVersion(versionPath(v.number), v, whole))
        return 0;
    Fingerprint fingerprint(v.size);
    std::uint64_t read = 0;
    const VersionPieces next = [&](char* out, std::size_t room) -> Result<std::size_t> {
        std::size_t got = 0;
        if (piecewise) {
            const Result<std::size_t> made = streamed.read(out, room);
            if (!made)
                return made;
            got = *made;
        } else {
            got = std::min(room, whole.size() - wholeAt);
            std::memcpy(out, whole.data() + wholeAt, got);
            wholeAt += got;
        }
        read += got;
        if (read > v.size)
            return makeError(u"longer than kept"_qs);
        fingerprint.add(std::string_view(out, got));
        return got;
    };
    std::uint64_t written = 0;
    bool larger = false;
    const PackedSink sink = [&](std::string_view packed) {
        written += packed.size();
        // No smaller than it is now: it stays as it is.
        if (written >= v.stored) {
            larger = true;
            return false;
        }
        return file.write(packed);
    };
    const Status packed = base ? compressAgainstBase(next, v.size, *base, sink, stop)
                               : compressWhole(next, v.size, sink, stop);
    if (!packed && !larger && packed.error().kind == ErrorKind::Cancelled &&
        !(stop && stop->load(std::memory_order_relaxed)))
        return writeErrorToError(file.error());
    if (!packed || read != v.size || fingerprint.finish() != v.fingerprint)
        return 0;
    if (!file.sync())
        return writeErrorToError(file.error());
    return written;
}

Result<StoredPrevious>
VersionStore::storePreviousAgainstBase(const DeltaBase& bytes, const std::atomic<bool>* stop,
                                       std::optional<std::uint64_t> fingerprint) const
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    const Index& index = *indexResult;
    StoredPrevious out;
    out.done = true;
    out.next = index.next;
    if (index.versions.empty() || index.versions.back().base != 0)
        return out;
    const KeptVersion previous = index.versions.back();
    // Every so many versions one stays whole, so that reading any version takes few steps: it
    // is compressed on its own then, more tightly than the copy made beside its own write.
    int chain = 0;
    for (auto v = index.versions.rbegin() + 1; v != index.versions.rend() && v->base != 0; ++v)
        ++chain;
    const bool whole = chain + 1 >= kLongestChain;
    auto file = std::make_unique<SafeFileWriter>(versionPath(previous.number));
    file->setBufferSize(kVersionWriteBuffer);
    if (!file->open())
        return writeErrorToError(file->error());
    const Result<std::uint64_t> stored =
        storeAgain(previous, whole ? nullptr : &bytes, *file, stop);
    if (!stored)
        return stored.error();
    if (*stored == 0 || stopped())
        return out;
    // Taken after compressing: bytes changed meanwhile are not those the next version holds.
    const std::optional<std::uint64_t> against =
        fingerprint ? fingerprint : fingerprintOfBase(bytes);
    if (!against)
        return out;
    out.size = bytes.size();
    out.against = *against;
    out.number = previous.number;
    out.base = whole ? 0 : index.next;
    out.fingerprint = previous.fingerprint;
    out.was = previous.stored;
    out.stored = *stored;
    out.file = std::move(file);
    return out;
}

Result<StoredPrevious> VersionStore::storePreviousAgainst(std::string_view bytes,
                                                          const std::atomic<bool>* stop) const
{
    return storePreviousAgainstBase(MemoryBase(bytes), stop, std::nullopt);
}

Result<StoredPrevious> VersionStore::storePreviousAgainstFile(const std::string& path,
                                                              const std::atomic<bool>* stop,
                                                              const StagedVersion* staged) const
{
    // Most writes find nothing to store again (a first version, or one stored already): the
    // file is not opened for them.
    {
        auto indexResult = loadIndex();
        if (!indexResult)
            return indexResult.error();
        const Index& index = *indexResult;
        if (index.versions.empty() || index.versions.back().base != 0) {
            StoredPrevious out;
            out.done = true;
            out.next = index.next;
            return out;
        }
    }
    // Whatever this thread freed (the staging's buffers) goes back before the storing takes its
    // own, so that the two never add up beside the command's memory.
    releaseFreeHeap();
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const FileStamp before = fileStamp(name);
    const Result<OpenedFile> opened = openStamped(path, before);
    if (!opened)
        return opened.error();
    const int fd = opened->fd;
    if (fd < 0)
        return makeError(QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Read a stretch at a time where each piece of the version lines up with it: the file's
    // pages are in the cache, and no more than a few of them are copied at once.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // Staged from the same file, unchanged since: its fingerprint is the file's.
    std::optional<std::uint64_t> fingerprint;
    if (staged && !staged->missing && staged->stamp == before && staged->size == opened->size)
        fingerprint = staged->fingerprint;
    Result<StoredPrevious> stored =
        storePreviousAgainstBase(FileBase(fd, opened->size), stop, fingerprint);
    ::close(fd);
    if (!stored)
        return stored;
    if (fileStamp(name) != before)
        return makeError(u"The file changed while it was read."_qs);
    stored->stamp = before;
    return stored;
}

Status VersionStore::storeAgainstNewest(const std::atomic<bool>* stop,
                                        const std::function<void()>& indexSaved) const
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    const Index& index = *indexResult;
    if (index.versions.size() < 2)
        return {};
    const KeptVersion previous = index.versions[index.versions.size() - 2];
    const KeptVersion newest = index.versions.back();
    if (previous.base != 0)
        return {};
    // Every so many versions one stays whole, so that reading any version takes few steps: it
    // is compressed on its own then, more tightly than the copy made beside its own write.
    int chain = 0;
    for (auto v = index.versions.rbegin() + 2; v != index.versions.rend() && v->base != 0; ++v)
        ++chain;
    const bool whole = chain + 1 >= kLongestChain;
    // A version that cannot be read stays as it is; reading it says what is wrong.
    Result<std::string> newer =
        whole ? Result<std::string>(std::string()) : readFrom(index, newest.number, nullptr);
    if (!newer || stopped())
        return {};
    const MemoryBase base(*newer);
    SafeFileWriter file(versionPath(previous.number));
    file.setBufferSize(kVersionWriteBuffer);
    if (!file.open())
        return writeErrorToError(file.error());
    const Result<std::uint64_t> stored = storeAgain(previous, whole ? nullptr : &base, file, stop);
    newer = std::string();
    if (!stored)
        return stored.error();
    if (*stored == 0 || stopped())
        return {};
    // Another keep may have come between: only the same two versions are joined.
    auto againResult = loadIndex();
    if (!againResult)
        return againResult.error();
    Index& again = *againResult;
    const auto at = std::find_if(again.versions.begin(), again.versions.end(),
                                 [&](const KeptVersion& v) { return v.number == previous.number; });
    const bool newestThere =
        std::any_of(again.versions.begin(), again.versions.end(),
                    [&](const KeptVersion& v) { return v.number == newest.number; });
    if (at == again.versions.end() || !newestThere || at->base != 0 ||
        at->fingerprint != previous.fingerprint || at->stored != previous.stored || stopped())
        return {};
    at->base = whole ? 0 : newest.number;
    at->stored = *stored;
    TW_TRY(saveIndex(again));
    if (indexSaved)
        indexSaved();
    // The index already says the version is kept against the newest; until its file is
    // replaced, the whole version there reads the same way.
    if (!file.commit())
        return writeErrorToError(file.error());
    return {};
}

Result<std::string> VersionStore::read(int number, VersionReadCache* cache) const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Result<std::string> bytes = readFrom(*indexResult, number, cache);
    if (bytes || bytes.error().kind == ErrorKind::NotFound)
        return bytes;
    // A version stored against a newer one after the write that kept it has its new way named
    // in the index before its file changes: read between the two, it is read again.
    auto againResult = loadIndex();
    if (!againResult)
        return bytes;
    const auto bases = [](const Index& index) {
        std::vector<std::pair<int, int>> out;
        for (const KeptVersion& v : index.versions)
            out.emplace_back(v.number, v.base);
        return out;
    };
    if (bases(*againResult) == bases(*indexResult))
        return bytes;
    if (cache)
        cache->number = 0;
    return readFrom(*againResult, number, cache);
}

Result<std::string> VersionStore::readFrom(const Index& index, int number,
                                           VersionReadCache* cache) const
{
    const auto found = std::find_if(index.versions.begin(), index.versions.end(),
                                    [&](const KeptVersion& v) { return v.number == number; });
    if (found == index.versions.end())
        return makeError(u"There is no version %1 in the history."_qs.arg(number),
                         ErrorKind::NotFound);
    const QString path = versionPath(number);
    std::string base;
    if (found->base != 0) {
        if (cache && cache->number == found->base) {
            base = std::move(cache->bytes);
        } else {
            Result<std::string> newer = readFrom(index, found->base, nullptr);
            if (!newer)
                return damagedVersion(
                    number, path,
                    u"version %1, which it is kept against, cannot be read"_qs.arg(found->base));
            base = std::move(*newer);
        }
    }
    std::string packed;
    ReadError error;
    if (!readWholeFile(path, packed, &error))
        return damagedVersion(number, path, error.reason);
    std::string bytes;
    // A version kept as it is reads the same whatever base the index names: the index names
    // its new way before its file takes it.
    if (const std::optional<std::uint64_t> raw = rawLength(packed)) {
        if (*raw != found->size || packed.size() - kRawHeaderSize != found->size)
            return damagedVersion(number, path, u"not a whole version"_qs);
        bytes = packed.substr(kRawHeaderSize);
    } else if (found->base != 0 && isPieceDelta(packed)) {
        bytes.resize(static_cast<std::size_t>(found->size));
        if (const std::optional<QString> failed =
                decompressPieces(packed, base, bytes.data(), bytes.size()))
            return damagedVersion(number, path, *failed);
    } else {
        const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
        if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN ||
            size != found->size)
            return damagedVersion(number, path, u"not a whole compressed version"_qs);
        bytes.resize(static_cast<std::size_t>(size));
        if (const std::optional<QString> failed =
                decompress(packed, bytes.data(), bytes.size(), base))
            return damagedVersion(number, path, *failed);
    }
    if (fingerprintOf(bytes) != found->fingerprint)
        return damagedVersion(number, path, u"its content does not match the index"_qs);
    if (cache) {
        cache->number = number;
        cache->bytes = bytes;
    }
    return bytes;
}

} // namespace trellowind
