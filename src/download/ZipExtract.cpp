#include "download/ZipExtract.h"

#include "hosts/SafeFile.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <vector>
#include <zip.h>

namespace trellowind {

namespace {

struct ArchiveCloser
{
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
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The member's file name: what follows the last folder separator, either kind.
QString fileNameOf(const char* stored)
{
    const QString name = QString::fromUtf8(stored);
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(slash + 1);
}

} // namespace

Result<int> extractMembers(const QString& archivePath, const QString& memberName,
                           const QString& outDir, const ExtractLimits& limits, bool* opened)
{
    if (opened)
        *opened = false;
    if (!QFile::exists(archivePath)) {
        if (opened)
            *opened = true; // an empty archive stands in its place
        return 0;
    }
    int code = 0;
    Archive archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        return makeError(u"Cannot open the archive "_qs + archivePath + u": "_qs +
                         zipErrorText(code));
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0 || std::uint64_t(entries) > limits.maxEntries)
        return makeError(u"The archive "_qs + archivePath + u" has too many entries"_qs);
    if (opened)
        *opened = true;

    const QString target = QDir(outDir).filePath(memberName);
    std::uint64_t unpacked = 0;
    std::vector<char> block(std::size_t(1) << 16);
    int extracted = 0;
    for (zip_uint64_t index = 0; index < zip_uint64_t(entries); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return makeError(u"The archive "_qs + archivePath + u" is damaged"_qs);
        const QString name = fileNameOf(stat.name);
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
            return makeError(ioErrorMessage(writer.error()));
        for (;;) {
            const zip_int64_t n = zip_fread(member.get(), block.data(), block.size());
            if (n < 0)
                return makeError(u"The archive member "_qs + stored + u" is damaged: "_qs +
                                 QString::fromUtf8(zip_file_strerror(member.get())));
            if (n == 0)
                break;
            unpacked += std::uint64_t(n);
            if (unpacked > limits.maxUnpackedBytes)
                return makeError(u"The archive "_qs + archivePath + u" unpacks to more than "_qs +
                                 QString::number(limits.maxUnpackedBytes) + u" bytes"_qs);
            if (!writer.write(std::string_view(block.data(), std::size_t(n))))
                return makeError(ioErrorMessage(writer.error()));
        }
        if (!writer.commit())
            return makeError(ioErrorMessage(writer.error()));
        ++extracted;
    }
    return extracted;
}

} // namespace trellowind
