/*
 * Tells versions of a file apart, by a cheap stamp of its metadata or by a hash of its content,
 * and resolves the symbolic links that a path ends in.
 */
#include "io/FileStamp.h"

#include "io/PathNames.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace trellowind {

namespace {

// Follows symbolic links so that the link itself survives the rename.
std::string resolveLinks(std::string path)
{
    // The limit ends a loop of links; the name reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            break;
        link.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own directory: /etc/hosts pointing to
        // ../run/hosts becomes /etc/../run/hosts.
        path = link.front() == '/' ? link : dirName(path) + "/" + link;
    }
    return path;
}

} // namespace

std::string resolvedPath(const QString& path)
{
    return resolveLinks(QFile::encodeName(path).toStdString());
}

FileStamp fileStamp(const QString& path)
{
    struct stat st = {};
    if (::stat(resolvedPath(path).c_str(), &st) != 0)
        return {};
    // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QByteArray contentChecksum(const QString& path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

} // namespace trellowind
