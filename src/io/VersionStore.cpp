#include "io/VersionStore.h"

#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

Result<std::string> compress(std::string_view bytes)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context)
        return makeError(u"Out of memory"_qs);
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kCompressionLevel);
    // The frame carries a checksum of the content, so a damaged version is found on reading.
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // Two threads where the library has them; a library without them compresses in one.
    ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, 2);
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size))
        return makeError(QString::fromUtf8(ZSTD_getErrorName(size)));
    out.resize(size);
    return out;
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
        bool ok[6] = {};
        if (fields.size() == 7) {
            v.number = fields[0].toInt(&ok[0]);
            v.timeMs = fields[1].toLongLong(&ok[1]);
            v.lines = fields[2].toULongLong(&ok[2]);
            v.size = fields[3].toULongLong(&ok[3]);
            v.stored = fields[4].toULongLong(&ok[4]);
            v.fingerprint = fields[5].toULongLong(&ok[5], 16);
            v.command = QString::fromUtf8(fields[6]);
        }
        const bool ordered = index.versions.empty() || index.versions.back().number < v.number;
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || v.number < 1 ||
            v.number >= index.next || !ordered)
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
                oneLine(v.command).toUtf8() + '\n';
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
    for (int number : dropped)
        QFile::remove(versionPath(number));
    return v.number;
}

Result<std::string> VersionStore::read(int number) const
{
    auto indexResult = loadIndex();
    if (!indexResult)
        return indexResult.error();
    Index& index = *indexResult;
    const auto found = std::find_if(index.versions.begin(), index.versions.end(),
                                    [&](const KeptVersion& v) { return v.number == number; });
    if (found == index.versions.end())
        return makeError(u"There is no version %1 in the history."_qs.arg(number),
                         ErrorKind::NotFound);
    const QString path = versionPath(number);
    std::string packed;
    ReadError error;
    if (!readWholeFile(path, packed, &error))
        return damagedVersion(number, path, error.reason);
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size != found->size)
        return damagedVersion(number, path, u"not a whole compressed version"_qs);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::size_t got =
        ZSTD_decompress(bytes.data(), bytes.size(), packed.data(), packed.size());
    if (ZSTD_isError(got) || got != size)
        return damagedVersion(number, path,
                              ZSTD_isError(got) ? QString::fromUtf8(ZSTD_getErrorName(got))
                                                : u"short"_qs);
    if (fingerprintOf(bytes) != found->fingerprint)
        return damagedVersion(number, path, u"its content does not match the index"_qs);
    return bytes;
}

} // namespace trellowind
