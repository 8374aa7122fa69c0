#include "system/AppDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace trellowind {

namespace {

QString withSlash(const QString& dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

} // namespace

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
