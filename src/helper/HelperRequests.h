#pragma once

#include "common/Result.h"

#include <cstdio>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace trellowind {

// The requests the helper accepts, and nothing else. The file it acts on is fixed when it is
// built; no request names a path.
struct HelperLimits
{
    QString hostsPath;                   // the system hosts file
    QString stateDir;                    // where a rescue copy of the old file goes
    qint64 maxBytes = qint64(256) << 20; // the largest text accepted
};

// Reads all of `input` up to `limit` bytes; false when there is more than that.
bool readLimited(std::FILE* input, qint64 limit, QByteArray& out);

// The hosts file as it was found to hold the content the editor read: its checksum and what
// tells this version of the file from any later one (device, inode, size, change time; the
// change time moves with every write and cannot be set back).
struct HostsSeen
{
    QByteArray checksum;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changedNs = -1;
};

// Checks that the hosts file still has the content whose checksum the caller read.
Result<HostsSeen> checkHosts(const HelperLimits& limits, const QByteArray& expectedChecksum);

// Replaces the hosts file with `text`, provided it is still the file `seen` describes: that is
// looked at again right before the new file is renamed into place or copied over the old one,
// since another program (a VPN client) may replace the file while the text is being written.
Status writeHosts(const HelperLimits& limits, const HostsSeen& seen, const QByteArray& text);

} // namespace trellowind
