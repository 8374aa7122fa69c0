/*
 * Looks for the help document at two paths built from the program's own directory and returns the
 * first that is an existing file.
 */
#include "session/HelpFile.h"

#include <QDir>
#include <QFileInfo>

namespace trellowind {

QString installedHelpFile(const QString& programDir)
{
    return QDir::cleanPath(programDir + u'/' + QStringLiteral(TRELLOWIND_DOC_FROM_BIN) + u'/' +
                           QString::fromUtf16(kHelpFileName));
}

QString findHelpFile(const QString& programDir)
{
    // Without this, the first candidate would be "/trellowind.html", at the file system's root.
    if (programDir.isEmpty())
        return {};
    const QString candidates[] = {
        QDir::cleanPath(programDir + u'/' + QString::fromUtf16(kHelpFileName)),
        installedHelpFile(programDir),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace trellowind
