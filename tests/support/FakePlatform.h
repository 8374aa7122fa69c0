#pragma once

#include "system/Platform.h"

#include <QSet>
#include <QString>

namespace trellowind::test {

// The system in a temporary directory: the hosts file at etc/hosts and the data directory
// app/ under `root`. Read-only is a mark kept here rather than the file's mode, since root
// (which the tests may run as) writes a file without write bits all the same.
class FakePlatform : public Platform
{
public:
    explicit FakePlatform(const QString& root);

    QString hostsFile() const override { return m_root + u"/etc/hosts"_qs; }
    QString dataDir() const override { return m_root + u"/app/"_qs; }
    // The program "runs" from bin/ under `root`: the help document is looked for from there.
    QString programDir() const override { return m_root + u"/bin"_qs; }

    bool isReadOnly(const QString& path) const { return m_readOnly.contains(path); }
    // Every later change of read-only fails with `message` and changes nothing.
    void failReadOnlyChanges(const QString& message) { m_readOnlyError = message; }
    void setResolverCacheRunning(bool running) { m_resolverCacheRunning = running; }
    int trims() const { return m_trims; }

    Result<bool> readOnly(const QString& path) override;
    Status setReadOnly(const QString& path, bool readOnly) override;
    bool resolverCacheRunning() override { return m_resolverCacheRunning; }
    void trimMemory() override { ++m_trims; }
    FileRoute* hostsWriteRoute() override { return m_route; }
    // The hosts file's writes go to `route` (none: written here).
    void setHostsWriteRoute(FileRoute* route) { m_route = route; }

private:
    QString m_root;
    QSet<QString> m_readOnly;
    QString m_readOnlyError;
    bool m_resolverCacheRunning = false;
    int m_trims = 0;
    FileRoute* m_route = nullptr;
};

} // namespace trellowind::test
