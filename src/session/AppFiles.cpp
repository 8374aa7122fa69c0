/*
 * Looks up one setting per call, loading the settings file anew each time.
 */
#include "session/AppFiles.h"

#include "common/IniFile.h"

namespace trellowind {

QString AppFiles::settingValue(const QString& section, const QString& key,
                               const QString& fallback) const
{
    const Result<IniFile> ini = IniFile::load(settingsPath());
    if (!ini)
        return fallback;
    const QString value = ini->value(section, key, fallback).trimmed();
    // A value of blanks alone is empty once trimmed, so it gives the fallback too.
    return value.isEmpty() ? fallback : value;
}

} // namespace trellowind
