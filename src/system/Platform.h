#pragma once

#include "common/Result.h"
#include "io/FileRoute.h"

#include <QString>

namespace trellowind {

// Attribute bits of the hosts file, as the editor reasons about them.
namespace Attribute {
constexpr quint16 ReadOnly = 1;
constexpr quint16 Hidden = 2;
constexpr quint16 System = 4;
} // namespace Attribute

// What the editor needs of the operating system. Linux has one implementation; tests have one
// that lays out a Windows system in a temporary directory.
class Platform
{
public:
    virtual ~Platform() = default;

    // The system and Windows directory queries; an error carries the system's message.
    virtual Result<QString> systemDir() = 0;
    virtual Result<QString> windowsDir() = 0;
    // True on the modern layout, where the hosts file lives under the system directory.
    virtual bool driversEtcExists(const QString& systemDir) = 0;
    // Where the hosts file is looked for; `missing` asks for the name a missing file is
    // created under.
    virtual QString hostsPath(const QString& systemDir, const QString& windowsDir, bool driversEtc,
                              bool missing) = 0;

    virtual bool fileExists(const QString& path) = 0;
    virtual Result<quint16> attributes(const QString& path) = 0;
    virtual Status setAttributes(const QString& path, quint16 attributes) = 0;

    // Hands freed memory back to the system after a large load.
    virtual void trimMemory() = 0;

    // The state number of a service (1 stopped, 2 start pending, 3 stop pending, 4 running,
    // 5 continue pending, 6 pause pending, 7 paused), or 0 when it cannot be read. An empty
    // machine name is this machine.
    virtual quint32 serviceState(const QString& machine, const QString& service) = 0;

    // Who writes the hosts file where this process may not (the privileged helper), for the
    // write policy of whoever saves it; none where there is no such way.
    virtual FileRoute* hostsWriteRoute() { return nullptr; }
};

} // namespace trellowind
