/*
 * Reads whole regular files into a string or a byte buffer. The public functions share readInto,
 * which sizes the buffer from the file, reads until the end and trims it to what arrived; failures
 * come back as false, with the reason in `error` when one is given.
 */
#include "io/FileReading.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace trellowind {

namespace {

template <typename Buffer>
bool readInto(const QString& path, Buffer& out, ReadError* error, std::size_t keep = 0)
{
    const std::string native = QFile::encodeName(path).toStdString();
    auto failed = [&](int errnum) {
        if (error) {
            error->path = path;
            error->reason = QString::fromLocal8Bit(std::strerror(errnum));
            error->notFound = errnum == ENOENT;
        }
        return false;
    };
    // Non-blocking, so that a pipe in the file's place cannot hang the program; only regular
    // files are read.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(errno);
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int errnum = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return failed(errnum);
    }
    // Drops old content first when `keep` is 0. From here on a failed read leaves `out` resized,
    // with only its first `keep` bytes still meaningful.
    out.resize(keep);
    // Sized from the file, but read to the end: the file may grow, and /proc files report 0.
    out.resize(keep + static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = keep;
    for (;;) {
        // A read of zero bytes would look like the end of the file, so there must be room. The
        // spare byte above spares most files this growth: 100 bytes read into 101 leave one for
        // the read that returns 0.
        if (used == out.size())
            out.resize(out.size() * 2 + 4096);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close() may change errno.
            const int errnum = errno;
            ::close(fd);
            return failed(errnum);
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return true;
}

} // namespace

bool readWholeFile(const QString& path, std::string& out, ReadError* error)
{
    return readInto(path, out, error);
}

bool readWholeFile(const QString& path, ByteBuffer& out, ReadError* error)
{
    return readInto(path, out, error);
}

bool appendWholeFile(const QString& path, ByteBuffer& out, ReadError* error)
{
    // The present size is passed as `keep`, so the file's bytes land right after it.
    return readInto(path, out, error, out.size());
}

} // namespace trellowind
