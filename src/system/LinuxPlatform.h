#pragma once

#include "system/Platform.h"

#include <memory>
#include <QHash>

namespace trellowind {

class LinuxPlatform : public Platform
{
public:
    // From the --hosts-file and --data-dir options: no hosts file means the system's, and the
    // data directory is the one `resolveAppDir` picks.
    explicit LinuxPlatform(const QString& hostsFile = {}, const QString& dataDir = {});
    ~LinuxPlatform() override;

    static QString systemHostsFile();

    QString hostsFile() const override { return m_hostsFile; }
    QString dataDir() const override { return m_dataDir; }
    QString programDir() const override;

    Result<bool> readOnly(const QString& path) override;
    Status setReadOnly(const QString& path, bool readOnly) override;

    // From systemd over the system bus: systemd-resolved or nscd active. False where there
    // is no bus or no systemd (containers).
    bool resolverCacheRunning() override;
    // Whether a systemd unit's ActiveState counts as running.
    static bool activeStateRunning(const QString& activeState);

    void trimMemory() override;
    // The helper, where it and pkexec are installed.
    FileRoute* hostsWriteRoute() override;

    // The immutable flag, one of the three causes of read-only.
    static bool isImmutable(const QString& path);
    static Status setImmutable(const QString& path, bool immutable);

private:
    QString m_hostsFile;
    QString m_dataDir;
    // Writes and the read-only toggle of the system hosts file for a user who may not make
    // them; unused (and no write route) where the helper is not installed.
    std::unique_ptr<class HostsHelperRoute> m_helper;
    // Write bits taken away by setting read-only, given back exactly by clearing it.
    QHash<QString, uint> m_removedWriteBits;
};

} // namespace trellowind
