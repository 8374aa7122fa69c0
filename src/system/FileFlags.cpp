/*
 * Reads and changes a file's immutable flag through ioctl on a briefly opened descriptor; a failed
 * query counts as not immutable, a failed change returns the system's error text.
 */
#include "system/FileFlags.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <QFile>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trellowind {

namespace {

int openForFlags(const QString& path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

bool isImmutable(const QString& path)
{
    const int fd = openForFlags(path);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    return immutable;
}

Status setImmutable(const QString& path, bool immutable)
{
    const int fd = openForFlags(path);
    if (fd < 0)
        return makeError(QString::fromLocal8Bit(std::strerror(errno)));
    int flags = 0;
    // The set call replaces all flags at once, so the present ones are read first and kept.
    int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (rc == 0) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        rc = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    // Saved because close may overwrite errno.
    const int errnum = errno;
    ::close(fd);
    if (rc != 0)
        return makeError(QString::fromLocal8Bit(std::strerror(errnum)));
    return {};
}

} // namespace trellowind
