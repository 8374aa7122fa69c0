#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace trellowind {

// What tells one version of a file from the next without reading it: device, inode, size and
// modification time (a change of mode or flags is no change of content). A missing file has
// an empty stamp.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const QString& path);

// The path with its symbolic links resolved, as writers and watches name files.
std::string resolvedPath(const QString& path);

// The SHA-256 (hex) of a file's content; a missing file counts as empty.
QByteArray contentChecksum(const QString& path);

} // namespace trellowind
