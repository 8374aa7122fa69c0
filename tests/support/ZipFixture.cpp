#include "support/ZipFixture.h"

#include <QFile>
#include <zip.h>

namespace trellowind::test {

bool writeZip(const QString& path, const QList<ZipMember>& members)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipMember& member : members) {
        // libzip reads the buffer when the archive is closed, so it gets a copy of its own
        // (none for an empty member: libzip would not free it).
        void* copy = nullptr;
        if (!member.data.isEmpty()) {
            copy = std::malloc(std::size_t(member.data.size()));
            std::memcpy(copy, member.data.constData(), std::size_t(member.data.size()));
        }
        zip_source_t* source =
            zip_source_buffer(archive, copy, zip_uint64_t(member.data.size()), copy ? 1 : 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, member.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (member.encrypted &&
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret") != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace trellowind::test
