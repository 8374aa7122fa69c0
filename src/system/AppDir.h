#pragma once

#include <QString>

namespace trellowind {

// The directory for the program's own files (settings, backup, whitelist, downloads):
// `dataDirOption` when given; else the executable's directory when it holds a file named
// ".portable" and is writable; else the per-user data directory. Always ends in '/'.
QString resolveAppDir(const QString& dataDirOption, const QString& executableDir);

} // namespace trellowind
