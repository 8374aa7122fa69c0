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

// Replaces the hosts file with `text`, provided the file still has the content whose checksum
// the caller read.
Status writeHosts(const HelperLimits& limits, const QByteArray& expectedChecksum,
                  const QByteArray& text);

} // namespace trellowind
