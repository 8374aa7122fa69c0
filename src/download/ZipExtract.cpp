/*
 * Lists or unpacks archive members by bare file name, with a limit on cost at each stage.
 * openArchive() first has checkArchiveBounds() weigh the file size and the entry count that
 * claimedEntryCount() finds in the end records; only then does libzip open the file, and its own
 * count is checked too. memberFileNames() and extractMembers() both start there and walk the
 * entries by index. Extraction also counts bytes as they unpack. The handles sit in unique_ptrs,
 * so the many early returns release them.
 */
#include "download/ZipExtract.h"

#include "io/SafeFileWriter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <QDir>
#include <QFile>
#include <vector>
#include <zip.h>

namespace trellowind {

namespace {

struct ArchiveCloser
{
    // zip_discard() closes without writing anything back, which suits an archive that is only
    // read.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Member = std::unique_ptr<zip_file_t, MemberCloser>;

QString zipErrorText(int code)
{
    // zip_open() reports a bare code, so an error object is built around it to get the text. The
    // text is copied into a QString before zip_error_fini() releases what the object holds.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The member's file name: what follows the last folder separator, either kind.
QString fileNameOf(const char* stored)
{
    // "lists/old\hosts.txt" gives "hosts.txt". With no separator the index is -1 and the whole
    // name is kept; a folder entry such as "lists/" gives an empty name, which the callers skip.
    const QString name = QString::fromUtf8(stored);
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(slash + 1);
}

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 50 4b 05 06 gives
// 0x06054b50. The caller must have checked that four bytes are there.
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

} // namespace

std::optional<std::uint64_t> claimedEntryCount(QIODevice& archive)
{
    // The end record is 22 bytes and ends the file but for a comment of at most 65535 bytes.
    constexpr qint64 kEndRecord = 22;
    constexpr qint64 kTail = kEndRecord + 65535;
    const qint64 size = archive.size();
    // A file of 100000 bytes is read from 34443 on, one shorter than the tail from its start.
    const qint64 from = std::max<qint64>(0, size - kTail);
    if (!archive.seek(from))
        return std::nullopt;
    const QByteArray tail = archive.read(size - from);
    const auto* bytes = reinterpret_cast<const uchar*>(tail.constData());
    std::optional<std::uint64_t> most;
    // Walks back from the last place where a whole record fits. With fewer than 22 bytes the start
    // is negative, so the loop is skipped and the result is nullopt.
    for (qint64 at = tail.size() - kEndRecord; at >= 0; --at) {
        const uchar* record = bytes + at;
        if (le32(record) != 0x06054b50)
            continue;
        // The record holds two counts, entries on this disk and entries in total; the larger is
        // taken, so understating one of them gains nothing.
        std::uint64_t count =
            std::max(quint16(record[8] | record[9] << 8), quint16(record[10] | record[11] << 8));
        // A ZIP64 archive keeps its true count in a record the locator just before points at.
        if (const qint64 locator = from + at - 20; count == 0xffff && locator >= 0) {
            QByteArray loc;
            // The locator may lie before the tail that was read, so it is fetched from the file.
            // Without its signature the count stays 65535, which an ordinary archive can really
            // have.
            if (archive.seek(locator) && (loc = archive.read(20)).size() == 20 &&
                le32(reinterpret_cast<const uchar*>(loc.constData())) == 0x07064b50) {
                const quint64 where = le64(reinterpret_cast<const uchar*>(loc.constData()) + 8);
                QByteArray record64;
                // The offset is compared while still unsigned; a huge value cast first could turn
                // negative and pass as smaller than the size.
                if (where < quint64(size) && archive.seek(qint64(where)) &&
                    (record64 = archive.read(56)).size() == 56 &&
                    le32(reinterpret_cast<const uchar*>(record64.constData())) == 0x06064b50) {
                    // Offsets 24 and 32 are the 64-bit forms of the same two counts.
                    const auto* r = reinterpret_cast<const uchar*>(record64.constData());
                    count = std::max<std::uint64_t>({count, le64(r + 24), le64(r + 32)});
                } else {
                    count = std::numeric_limits<std::uint64_t>::max(); // unreadable: refused
                }
            }
        }
        most = std::max(most.value_or(0), count);
    }
    return most;
}

namespace {

// Refuses an archive that is too large or claims too many entries before libzip reads its
// central directory, which costs memory and time for every entry the archive claims.
Status checkArchiveBounds(const QString& archivePath, const ExtractLimits& limits)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(u"Cannot open the archive "_qs + archivePath + u": "_qs +
                             file.errorString(),
                         ErrorKind::Refused);
    if (std::uint64_t(file.size()) > limits.maxArchiveBytes)
        return makeError(u"The archive "_qs + archivePath + u" is larger than "_qs +
                             QString::number(limits.maxArchiveBytes) + u" bytes"_qs,
                         ErrorKind::Refused);
    // A file with no end record passes here and is left for zip_open() to judge.
    if (const auto claimed = claimedEntryCount(file); claimed && *claimed > limits.maxEntries)
        return makeError(u"The archive "_qs + archivePath + u" has too many entries"_qs,
                         ErrorKind::Refused);
    return {};
}

struct OpenedArchive
{
    Archive archive;
    zip_uint64_t entries = 0;
};

// Opens the archive once its bounds are checked; one with more entries than the limits allow is
// refused before any of them is read.
Result<OpenedArchive> openArchive(const QString& archivePath, const ExtractLimits& limits)
{
    TW_TRY(checkArchiveBounds(archivePath, limits));
    int code = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive whose records
    // contradict each other fails to open.
    Archive archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        return makeError(u"Cannot open the archive "_qs + archivePath + u": "_qs +
                             zipErrorText(code),
                         ErrorKind::Refused);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // The scan saw only claims; this is the count the callers will index by. The negative case is
    // tested first because the cast would turn it into a huge number.
    if (entries < 0 || std::uint64_t(entries) > limits.maxEntries)
        return makeError(u"The archive "_qs + archivePath + u" has too many entries"_qs,
                         ErrorKind::Refused);
    return OpenedArchive{std::move(archive), zip_uint64_t(entries)};
}

} // namespace

Result<QStringList> memberFileNames(const QString& archivePath, const ExtractLimits& limits)
{
    Result<OpenedArchive> opened = openArchive(archivePath, limits);
    if (!opened)
        return opened.error();
    const Archive& archive = opened->archive;
    const zip_uint64_t entries = opened->entries;
    QStringList names;
    for (zip_uint64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in valid which fields it filled in, so the name may be used only when its
        // bit is set.
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return makeError(u"The archive "_qs + archivePath + u" is damaged"_qs);
        const QString name = fileNameOf(stat.name);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

Result<int> extractMembers(const QString& archivePath, const QString& memberName,
                           const QString& outDir, const ExtractLimits& limits)
{
    if (!QFile::exists(archivePath))
        return 0; // an empty archive stands in its place
    Result<OpenedArchive> opened = openArchive(archivePath, limits);
    if (!opened)
        return opened.error();
    const Archive& archive = opened->archive;
    const zip_uint64_t entries = opened->entries;

    const QString target = QDir(outDir).filePath(memberName);
    // Counts across all matching members, not per member: with the default of 1 GiB, two members
    // of 600 MiB each fail during the second. The first has been committed by then and stays in
    // place.
    std::uint64_t unpacked = 0;
    std::vector<char> block(std::size_t(1) << 16);
    int extracted = 0;
    for (zip_uint64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return makeError(u"The archive "_qs + archivePath + u" is damaged"_qs);
        const QString name = fileNameOf(stat.name);
        // Filtering comes before the encryption check, so an encrypted member that nobody asked
        // for does not fail the call.
        if (name.isEmpty() || name.compare(memberName, Qt::CaseInsensitive) != 0)
            continue;
        const QString stored = QString::fromUtf8(stat.name);
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return makeError(u"The archive member "_qs + stored + u" is encrypted"_qs);
        Member member(zip_fopen_index(archive.get(), index, 0));
        if (!member)
            return makeError(u"Cannot read the archive member "_qs + stored + u": "_qs +
                             QString::fromUtf8(zip_strerror(archive.get())));
        SafeFileWriter writer(target);
        writer.setDurable(false); // the list is applied and deleted right away
        if (!writer.open())
            return writeErrorToError(writer.error());
        for (;;) {
            // Reading goes on until 0 because libzip compares the checksum when it reaches the end
            // of the data; commit() is therefore reached only after that check.
            const zip_int64_t n = zip_fread(member.get(), block.data(), block.size());
            if (n < 0)
                return makeError(u"The archive member "_qs + stored + u" is damaged: "_qs +
                                 QString::fromUtf8(zip_file_strerror(member.get())));
            if (n == 0)
                break;
            // Counted before it is written, so the block that crosses the limit is never stored.
            unpacked += std::uint64_t(n);
            if (unpacked > limits.maxUnpackedBytes)
                return makeError(u"The archive "_qs + archivePath + u" unpacks to more than "_qs +
                                 QString::number(limits.maxUnpackedBytes) + u" bytes"_qs);
            if (!writer.write(std::string_view(block.data(), std::size_t(n))))
                return writeErrorToError(writer.error());
        }
        if (!writer.commit())
            return writeErrorToError(writer.error());
        ++extracted;
    }
    return extracted;
}

} // namespace trellowind
