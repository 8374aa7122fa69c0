#pragma once

#include "system/Platform.h"

#include <memory>
#include <QHash>

namespace trellowind {

class LinuxPlatform : public Platform
{
public:
    // An empty path means the system hosts file.
    explicit LinuxPlatform(QString hostsFile = {});
    ~LinuxPlatform() override;

    static QString systemHostsFile();

    Result<QString> systemDir() override;
    Result<QString> windowsDir() override;
    bool driversEtcExists(const QString& systemDir) override;
    QString hostsPath(const QString& systemDir, const QString& windowsDir, bool driversEtc,
                      bool missing) override;

    bool fileExists(const QString& path) override;
    Result<quint16> attributes(const QString& path) override;
    Status setAttributes(const QString& path, quint16 attributes) override;

    void trimMemory() override;
    // From systemd over the system bus: "dnscache" stands for the local caching resolver,
    // systemd-resolved or nscd. 0 where there is no bus or no systemd (containers).
    quint32 serviceState(const QString& machine, const QString& service) override;
    // A systemd unit's ActiveState as a service state number.
    static quint32 stateFromActiveState(const QString& activeState);
    // The helper, where it and pkexec are installed.
    FileRoute* hostsWriteRoute() override;

    // The read-only bit has three causes on Linux; these read them one by one.
    static bool isImmutable(const QString& path);
    static Status setImmutable(const QString& path, bool immutable);

private:
    QString m_hostsFile;
    // Writes and the read-only toggle of the system hosts file for a user who may not make
    // them; unused (and no write route) where the helper is not installed.
    std::unique_ptr<class HostsHelperRoute> m_helper;
    // Write bits taken away by setting read-only, given back exactly by clearing it.
    QHash<QString, uint> m_removedWriteBits;
};

} // namespace trellowind
