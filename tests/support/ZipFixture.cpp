/*
 * Builds zip archives on disk and gzip data in memory. writeZip() adds the members one by one and
 * takes its result from zip_close(), since libzip writes the archive only then; gzip() compresses
 * the whole input in one deflate call.
 */
#include "support/ZipFixture.h"

#include <QFile>
#include <zip.h>
#include <zlib.h>

namespace trellowind::test {

bool writeZip(const QString& path, const QList<ZipMember>& members)
{
    // With the old file gone, a failed build cannot leave an earlier archive to be mistaken for
    // the new one.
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
            // Until zip_file_add() succeeds the source belongs to the caller; afterwards the
            // archive owns it, so the later failure only discards the archive.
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

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized from the worst case so that a single Z_FINISH call can complete; the buffer is then
    // cut to the bytes produced.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace trellowind::test
