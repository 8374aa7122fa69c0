#pragma once

#include "common/Result.h"
#include "io/FileRoute.h"

#include <QString>

namespace trellowind {

// What the editor needs of the operating system: the files it works on, the hosts file's
// protection, the local resolver cache and the memory it hands back. `LinuxPlatform` is the
// system itself; tests use `test::FakePlatform` in a temporary directory.
class Platform
{
public:
    virtual ~Platform() = default;

    // The hosts file in use. A missing one is created under this same name.
    virtual QString hostsFile() const = 0;
    // The directory of the program's own files (settings, backup, whitelist, downloads),
    // ending in '/'.
    virtual QString dataDir() const = 0;
    // The directory the running program was started from; empty where that is not known.
    virtual QString programDir() const { return {}; }

    // Whether this process cannot change the file: it is immutable, has no write bit, or
    // this process may not write it.
    virtual Result<bool> readOnly(const QString& path) = 0;
    // Sets read-only with the immutable flag where the process may, else by taking the write
    // bits away; clearing undoes whichever was used.
    virtual Status setReadOnly(const QString& path, bool readOnly) = 0;

    // Whether a local caching resolver runs, which the DNS check reports and a download
    // warns about; false where that cannot be told.
    virtual bool resolverCacheRunning() = 0;

    // Hands freed memory back to the system after a large load.
    virtual void trimMemory() = 0;

    // Who writes the hosts file where this process may not (the privileged helper), for the
    // write policy of whoever saves it; none where there is no such way.
    virtual FileRoute* hostsWriteRoute() { return nullptr; }
};

} // namespace trellowind
