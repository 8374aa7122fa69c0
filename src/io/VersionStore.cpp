#include "io/VersionStore.h"

#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <zstd.h>

namespace trellowind {

namespace {

const QByteArray kIndexHeader = "trellowind-history 1";
// Measured on a 37 MB, 1,000,000-line hosts file: level 1 takes 0.2 s and 6.41 MB, level 3
// 0.47 s and 6.38 MB. A hosts file compresses well either way; the person waits for the time.
constexpr int kCompressionLevel = 1;
// A version compressed against the next newer one needs that one to be read: at most this many
// steps lead from any version to one compressed on its own.
constexpr int kLongestChain = 8;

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

// The window a version compressed against `prefix` needs: both texts, as a power of two.
int windowLogFor(std::size_t prefix, std::size_t bytes)
{
    const std::size_t span = std::max<std::size_t>(prefix + bytes, 1);
    const int log = int(std::bit_width(span - 1));
    return std::clamp(log, 10, 30);
}

// `prefix`, when given, is text the version is compressed against: reading it back needs the
// same text (`decompress`).
Result<std::string> compress(std::string_view bytes, std::string_view prefix = {})
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context)
        return makeError(u"Out of memory"_qs);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kCompressionLevel);
    // The frame carries a checksum of the content, so a damaged version is found on reading.
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    if (prefix.empty()) {
        // Two threads where the library has them; a library without them compresses in one.
        ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, 2);
    } else {
        // The matching lines lie anywhere in the prefix: the window spans it, and long-distance
        // matching finds them across it.
        ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog,
                               windowLogFor(prefix.size(), bytes.size()));
        ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
        ZSTD_CCtx_refPrefix(context, prefix.data(), prefix.size());
    }
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size))
        return makeError(QString::fromUtf8(ZSTD_getErrorName(size)));
    out.resize(size);
    return out;
}

// An error text, or nothing when `packed` held exactly `bytes.size()` bytes, now in `bytes`.
std::optional<QString> decompress(std::string_view packed, std::string& bytes,
                                  std::string_view prefix)
{
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context)
        return u"out of memory"_qs;
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, 30);
    // A version kept whole reads the same with a prefix: its frame never refers to one.
    if (!prefix.empty())
        ZSTD_DCtx_refPrefix(context, prefix.data(), prefix.size());
    const std::size_t got =
        ZSTD_decompressDCtx(context, bytes.data(), bytes.size(), packed.data(), packed.size());
    ZSTD_freeDCtx(context);
    if (ZSTD_isError(got))
        return QString::fromUtf8(ZSTD_getErrorName(got));
    if (got != bytes.size())
        return u"short"_qs;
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
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (std::rotl(hash, 5) ^ word) * kMultiplier;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    hash = (std::rotl(hash, 5) ^ tail) * kMultiplier;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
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

Result<int> VersionStore::keep(std::string_view bytes, const QString& command, qint64 timeMs,
                               const VersionLimits& limits, bool moving)
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    const std::uint64_t fingerprint = fingerprintOf(bytes);
    const KeptVersion* same = nullptr;
    // After an undo a command replaces the version at the position, not the newest: kept again
    // as the newest, it is what the next undo brings back.
    for (const KeptVersion& v : index.versions)
        if (moving && index.position ? v.number == index.position : &v == &index.versions.back())
            same = &v;
    if (same && same->size == bytes.size() && same->fingerprint == fingerprint) {
        if (index.position != 0) {
            index.position = 0;
            TW_TRY(saveIndex(index));
        }
        return 0;
    }

    auto packedResult = compress(bytes);
    if (!packedResult)
        return packedResult.error();
    std::string& packed = *packedResult;
    KeptVersion v;
    v.number = index.next++;
    v.timeMs = timeMs;
    v.command = oneLine(command);
    v.lines = lineCount(bytes);
    v.size = bytes.size();
    v.stored = packed.size();
    v.fingerprint = fingerprint;
    QDir().mkpath(m_directory);
    TW_TRY(writeFileSafely(versionPath(v.number), packed));
    std::vector<std::pair<int, std::string>> deltas;
    planDelta(index, bytes, deltas);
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
    // The index already says the version is kept against the new one; until its file is
    // replaced, the whole version there reads the same way.
    for (const auto& [number, delta] : deltas)
        if (std::find(dropped.begin(), dropped.end(), number) == dropped.end())
            TW_TRY(writeFileSafely(versionPath(number), delta));
    for (int number : dropped)
        QFile::remove(versionPath(number));
    return v.number;
}

void VersionStore::planDelta(Index& index, std::string_view newest,
                             std::vector<std::pair<int, std::string>>& out) const
{
    if (index.versions.empty() || index.versions.back().base != 0)
        return;
    // Every so many versions one stays whole, so that reading any version takes few steps.
    int chain = 0;
    for (auto v = index.versions.rbegin() + 1; v != index.versions.rend() && v->base != 0; ++v)
        ++chain;
    if (chain + 1 >= kLongestChain)
        return;
    KeptVersion& previous = index.versions.back();
    // A version that cannot be read stays as it is; reading it says what is wrong.
    const Result<std::string> bytes = readFrom(index, previous.number, nullptr);
    if (!bytes)
        return;
    const Result<std::string> delta = compress(*bytes, newest);
    if (!delta || delta->size() >= previous.stored)
        return;
    previous.base = index.next - 1;
    previous.stored = delta->size();
    out.emplace_back(previous.number, *delta);
}

Result<std::string> VersionStore::read(int number, VersionReadCache* cache) const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    return readFrom(*indexResult, number, cache);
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
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size != found->size)
        return damagedVersion(number, path, u"not a whole compressed version"_qs);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (const std::optional<QString> failed = decompress(packed, bytes, base))
        return damagedVersion(number, path, *failed);
    if (fingerprintOf(bytes) != found->fingerprint)
        return damagedVersion(number, path, u"its content does not match the index"_qs);
    if (cache) {
        cache->number = number;
        cache->bytes = bytes;
    }
    return bytes;
}

} // namespace trellowind
