/*
 * Reports and changes the write protection of files, choosing on each call between direct system
 * calls and the privileged helper. readOnly and setReadOnly both ask the helper route whether it
 * takes the path, so the state reported and the change made follow the same choice. Write bits
 * that setReadOnly removes are kept in this object until the file is made writable again. The
 * resolver check asks systemd over the system bus and takes an unreachable bus to mean that no
 * cache runs.
 */
#include "system/LinuxPlatform.h"

#include "common/ByteBuffer.h"
#include "system/AppDir.h"
#include "system/FileFlags.h"
#include "system/HostsHelperRoute.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace trellowind {

namespace {

// A bus without systemd answers at once; a stuck one must not hold the window for long.
constexpr int kBusTimeoutMs = 3000;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

Error systemError(int errnum)
{
    return makeError(QString::fromLocal8Bit(std::strerror(errnum)));
}

} // namespace

// Without an application object the executable's directory is passed as empty, which makes
// resolveAppDir skip its test for a portable installation.
LinuxPlatform::LinuxPlatform(const QString& hostsFile, const QString& dataDir)
    : m_hostsFile(hostsFile.isEmpty() ? systemHostsFile()
                                      : QFileInfo(hostsFile).absoluteFilePath()),
      m_dataDir(resolveAppDir(dataDir, QCoreApplication::instance()
                                           ? QCoreApplication::applicationDirPath()
                                           : QString())),
      m_helper(std::make_unique<HostsHelperRoute>(HostsHelperRoute::installed()))
{}

LinuxPlatform::~LinuxPlatform() = default;

QString LinuxPlatform::programDir() const
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

FileRoute* LinuxPlatform::hostsWriteRoute()
{
    // The route stays owned by this object, so callers must not delete it or keep it longer; null
    // means the helper or pkexec cannot be executed.
    return m_helper->available() ? m_helper.get() : nullptr;
}

QString LinuxPlatform::systemHostsFile()
{
    return u"/etc/hosts"_qs;
}

bool LinuxPlatform::isImmutable(const QString& path)
{
    // The namespace is spelled out to reach the free function; the bare name would find this
    // member and call itself without end.
    return trellowind::isImmutable(path);
}

Status LinuxPlatform::setImmutable(const QString& path, bool immutable)
{
    return trellowind::setImmutable(path, immutable);
}

Result<bool> LinuxPlatform::readOnly(const QString& path)
{
    struct stat st = {};
    if (::stat(native(path).constData(), &st) != 0)
        return systemError(errno);
    // Read-only means this process cannot change the file, for whichever reason: root ignores
    // the permission bits but not the immutable flag. The helper writes the system file for a
    // user; then only the flag or a file no one may write counts.
    const bool throughHelper = m_helper->takesPath(path);
    // Mode 0444 counts as read-only even for root. With 0644 and no flag, the answer rests on
    // access, unless the helper does the writing.
    return (st.st_mode & 0222) == 0 || isImmutable(path) ||
           (!throughHelper && ::access(native(path).constData(), W_OK) != 0);
}

Status LinuxPlatform::setReadOnly(const QString& path, bool wantReadOnly)
{
    const QByteArray file = native(path);
    struct stat st = {};
    if (::stat(file.constData(), &st) != 0)
        return systemError(errno);
    // Links are resolved so that a file protected under one name finds its saved bits under
    // another.
    const QString key = QFileInfo(path).canonicalFilePath();
    if (m_helper->takesPath(path)) {
        // The user may not touch the system file's flags; the helper may, and only those.
        if (wantReadOnly || isImmutable(path))
            return m_helper->setImmutable(wantReadOnly);
        return {};
    }

    if (wantReadOnly) {
        // Only the immutable flag stops root; where it cannot be set, the write bits go.
        if (setImmutable(path, true).ok())
            return {};
        // Mode 0664 saves 0220 here and becomes 0444; the mask 07555 drops the write bits alone.
        const uint writeBits = st.st_mode & 0222;
        if (::chmod(file.constData(), st.st_mode & 07555) != 0)
            return systemError(errno);
        // A file that had no write bits adds no record, so bits saved earlier are not replaced by
        // zero.
        if (writeBits)
            m_removedWriteBits.insert(key, writeBits);
        return {};
    }

    // The flag goes first, because the kernel refuses chmod on an immutable file.
    if (isImmutable(path))
        TW_TRY(setImmutable(path, false));
    if ((st.st_mode & 0222) == 0) {
        const uint bits = m_removedWriteBits.take(key);
        // With 0220 saved, 0444 returns to 0664; with nothing saved only the owner may write
        // again, giving 0644.
        const mode_t restored = (st.st_mode & 07777) | (bits ? bits : S_IWUSR);
        if (::chmod(file.constData(), restored) != 0)
            return systemError(errno);
    }
    return {};
}

bool LinuxPlatform::activeStateRunning(const QString& activeState)
{
    return activeState == u"active"_qs || activeState == u"reloading"_qs;
}

bool LinuxPlatform::resolverCacheRunning()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    const QString systemd = u"org.freedesktop.systemd1"_qs;
    // One active unit is enough; an error on the first still leaves the second to be asked.
    for (const QString& unit : {u"systemd-resolved.service"_qs, u"nscd.service"_qs}) {
        QDBusInterface manager(systemd, u"/org/freedesktop/systemd1"_qs,
                               u"org.freedesktop.systemd1.Manager"_qs, bus);
        manager.setTimeout(kBusTimeoutMs);
        // LoadUnit yields an object path even for a unit systemd has not loaded yet, and does not
        // start it.
        const QDBusReply<QDBusObjectPath> path = manager.call(u"LoadUnit"_qs, unit);
        if (!path.isValid())
            continue;
        QDBusInterface properties(systemd, path.value().path(),
                                  u"org.freedesktop.DBus.Properties"_qs, bus);
        properties.setTimeout(kBusTimeoutMs);
        const QDBusReply<QDBusVariant> state =
            properties.call(u"Get"_qs, u"org.freedesktop.systemd1.Unit"_qs, u"ActiveState"_qs);
        if (state.isValid() && activeStateRunning(state.value().variant().toString()))
            return true;
    }
    return false;
}

void LinuxPlatform::trimMemory()
{
    releaseLargeBlocks();
    releaseFreeHeap();
}

} // namespace trellowind
