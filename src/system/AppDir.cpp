#include "system/AppDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace trellowind {

namespace {

QString withSlash(const QString& dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

// Why `dir` lets a user other than root change what lies under it; empty when it does not.
// A sticky parent (such as /tmp) lets no one rename or remove what root owns in it; the data
// directory itself must be closed to others all the same, or they could add files of their
// own under the names root will read.
QString openToOthers(const struct stat& st, bool isDataDir)
{
    if (st.st_uid != 0)
        return u"is owned by another user"_qs;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (isDataDir || !(st.st_mode & S_ISVTX)))
        return u"can be written by other users"_qs;
    return {};
}

} // namespace

Status checkDataDirOwner(const QString& dataDir, const QString& home, uid_t euid)
{
    if (euid != 0)
        return {};
    const QString dir = QDir::cleanPath(QDir(dataDir).absolutePath());
    // Judged where the directories really are: a link among the names is looked through.
    QString real = QFileInfo(dir).canonicalFilePath();
    QString missing;
    for (QString up = dir; real.isEmpty();) {
        const qsizetype slash = up.lastIndexOf(u'/');
        if (slash <= 0) {
            real = u"/"_qs;
            break;
        }
        missing = up.mid(slash) + missing;
        up = up.left(slash);
        real = QFileInfo(up).canonicalFilePath();
    }
    const QString realHome =
        home.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(home)).canonicalFilePath();
    bool isDataDir = missing.isEmpty();
    for (QString at = real;;) {
        struct stat st = {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0)
            return makeError(u"Cannot open the data directory "_qs + dir);
        if (const QString why = openToOthers(st, isDataDir); !why.isEmpty()) {
            const QString where = at == dir ? QString(u", which "_qs + why)
                                            : QString(u" (where "_qs + at + u' ' + why + u')');
            return makeError(u"Trellowind runs as root and will not keep its files in "_qs + dir +
                             where +
                             u", so another user could plant files there that aim root's "
                             "writes. Choose a directory only root may change with "
                             "--data-dir DIR."_qs);
        }
        isDataDir = false;
        if (at == u"/"_qs || at == realHome)
            return {};
        const qsizetype slash = at.lastIndexOf(u'/');
        at = slash <= 0 ? u"/"_qs : at.left(slash);
    }
}

Status checkDataDirOwner(const QString& dataDir)
{
    return checkDataDirOwner(dataDir, QDir::homePath(), ::geteuid());
}

QString resolveAppDir(const QString& dataDirOption, const QString& executableDir)
{
    if (!dataDirOption.isEmpty())
        return withSlash(dataDirOption);
    if (!executableDir.isEmpty() &&
        QFileInfo::exists(QDir(executableDir).filePath(u".portable"_qs)) &&
        QFileInfo(executableDir).isWritable())
        return withSlash(executableDir);
    // Created on first write, never at start-up.
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace trellowind
