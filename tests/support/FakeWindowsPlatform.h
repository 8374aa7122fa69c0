#pragma once

#include "system/Platform.h"

#include <QHash>
#include <QString>

namespace trellowind::test {

// A Windows system laid out in a temporary directory: the NT layout keeps the hosts file under
// system32/DRIVERS/ETC, the old one in the Windows directory. File attribute bits are kept
// beside the files, so every start-up branch runs on Linux.
class FakeWindowsPlatform : public Platform
{
public:
    enum class Layout
    {
        NT,
        Old
    };

    FakeWindowsPlatform(const QString& root, Layout layout);

    QString windowsDirPath() const { return m_root + u"/WINDOWS"_qs; }
    QString systemDirPath() const { return m_root + u"/WINDOWS/system32"_qs; }
    // Where the hosts file is looked for first.
    QString hostsFile() const;
    // Where a missing hosts file is created.
    QString missingHostsFile() const;

    void setBits(const QString& path, quint16 bits) { m_bits.insert(path, bits); }
    quint16 bits(const QString& path) const { return m_bits.value(path); }
    void failDirectoryQuery(const QString& message) { m_directoryError = message; }
    // Every later change of attributes fails with `message` and changes nothing.
    void failAttributeWrites(const QString& message) { m_attributeError = message; }
    int trims() const { return m_trims; }
    int attributeWrites() const { return m_attributeWrites; }

    Result<QString> systemDir() override;
    Result<QString> windowsDir() override;
    bool driversEtcExists(const QString& systemDir) override;
    QString hostsPath(const QString& systemDir, const QString& windowsDir, bool driversEtc,
                      bool missing) override;
    bool fileExists(const QString& path) override;
    Result<quint16> attributes(const QString& path) override;
    Status setAttributes(const QString& path, quint16 attributes) override;
    void trimMemory() override { ++m_trims; }
    quint32 serviceState(const QString& machine, const QString& service) override
    {
        return machine.isEmpty() ? m_services.value(service.toLower()) : 0;
    }
    void setServiceState(const QString& service, quint32 state)
    {
        m_services.insert(service.toLower(), state);
    }
    FileRoute* hostsWriteRoute() override { return m_route; }
    // The hosts file's writes go to `route` (none: written here).
    void setHostsWriteRoute(FileRoute* route) { m_route = route; }

private:
    QString m_root;
    QHash<QString, quint16> m_bits;
    QHash<QString, quint32> m_services;
    QString m_directoryError;
    QString m_attributeError;
    int m_trims = 0;
    int m_attributeWrites = 0;
    FileRoute* m_route = nullptr;
};

} // namespace trellowind::test
