#pragma once

#include "common/Result.h"

#include <QString>
#include <sys/types.h>

namespace trellowind {

// The directory for the program's own files (settings, backup, whitelist, downloads):
// `dataDirOption` when given; else the executable's directory when it holds a file named
// ".portable" and is writable; else the per-user data directory. Always ends in '/'.
QString resolveAppDir(const QString& dataDirOption, const QString& executableDir);

// Root keeps its files only in a data directory no other user can change: one they may write,
// or whose parents up to `home` (or up to / outside it) they may write, would let them plant
// links or settings that aim root's writes (and the list server it trusts). Refuses such a
// directory with a text that names it and says how to choose another; anyone but root
// (`euid` not 0) may use any directory. A directory not made yet is judged by its parents.
Status checkDataDirOwner(const QString& dataDir, const QString& home, uid_t euid);
// The same for this process, with its home directory.
Status checkDataDirOwner(const QString& dataDir);

} // namespace trellowind
