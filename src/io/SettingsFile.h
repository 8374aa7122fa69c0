#pragma once

#include "common/IniFile.h"
#include "common/Result.h"

#include <QString>

namespace trellowind {

// An INI file from disk: a missing file reads as empty; an unreadable one is an error.
Result<IniFile> loadIniFile(const QString& path);
// Writes `ini` through a safe write, as one of the program's own files.
Status saveIniFile(const IniFile& ini, const QString& path);

} // namespace trellowind
