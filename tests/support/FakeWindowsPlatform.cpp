/*
 * Answers questions about a Windows system from a directory tree on disk and from attribute bits
 * held in memory. Whether system32/DRIVERS/ETC exists decides where the hosts file lies; this is
 * looked up on each call, so creating or removing that directory later changes the answer.
 * Scripted errors take precedence over the normal results.
 */
#include "support/FakeWindowsPlatform.h"

#include <QDir>
#include <QFileInfo>

namespace trellowind::test {

namespace {

bool hasDriversEtc(const QString& systemDir)
{
    return QFileInfo(systemDir + u"/DRIVERS/ETC"_qs).isDir();
}

} // namespace

FakeWindowsPlatform::FakeWindowsPlatform(const QString& root, Layout layout) : m_root(root)
{
    QDir().mkpath(systemDirPath());
    if (layout == Layout::NT)
        QDir().mkpath(systemDirPath() + u"/DRIVERS/ETC"_qs);
}

QString FakeWindowsPlatform::hostsFile() const
{
    return hasDriversEtc(systemDirPath()) ? systemDirPath() + u"/DRIVERS/ETC/hosts"_qs
                                          : windowsDirPath() + u"/HOSTS"_qs;
}

QString FakeWindowsPlatform::missingHostsFile() const
{
    // Differs from hostsFile() only under DRIVERS/ETC and only in case: HOSTS and hosts are two
    // files on a case-sensitive file system.
    return hasDriversEtc(systemDirPath()) ? systemDirPath() + u"/DRIVERS/ETC/HOSTS"_qs
                                          : windowsDirPath() + u"/HOSTS"_qs;
}

Result<QString> FakeWindowsPlatform::systemDir()
{
    if (!m_directoryError.isEmpty())
        return makeError(m_directoryError);
    return systemDirPath();
}

Result<QString> FakeWindowsPlatform::windowsDir()
{
    if (!m_directoryError.isEmpty())
        return makeError(m_directoryError);
    return windowsDirPath();
}

bool FakeWindowsPlatform::driversEtcExists(const QString& systemDir)
{
    return hasDriversEtc(systemDir);
}

QString FakeWindowsPlatform::hostsPath(const QString& systemDir, const QString& windowsDir,
                                       bool driversEtc, bool missing)
{
    // Relies on the caller's flag and directories; the disk is not consulted here.
    if (driversEtc)
        return systemDir + (missing ? u"/DRIVERS/ETC/HOSTS"_qs : u"/DRIVERS/ETC/hosts"_qs);
    return windowsDir + u"/HOSTS"_qs;
}

bool FakeWindowsPlatform::fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

Result<quint16> FakeWindowsPlatform::attributes(const QString& path)
{
    if (!QFileInfo::exists(path))
        return makeError(u"The system cannot find the file specified."_qs);
    // An existing file whose bits were never set reads as 0.
    return m_bits.value(path);
}

Status FakeWindowsPlatform::setAttributes(const QString& path, quint16 attributes)
{
    // Counted before the scripted failure, so attributeWrites() includes refused attempts.
    ++m_attributeWrites;
    if (!m_attributeError.isEmpty())
        return makeError(m_attributeError);
    m_bits.insert(path, attributes);
    return {};
}

} // namespace trellowind::test
