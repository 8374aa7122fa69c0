#include "session/AppFiles.h"

#include "common/IniFile.h"
#include "io/SettingsFile.h"

namespace trellowind {

QString AppFiles::settingValue(const QString& section, const QString& key,
                               const QString& fallback) const
{
    const Result<IniFile> ini = loadIniFile(settingsPath());
    if (!ini)
        return fallback;
    const QString value = ini->value(section, key, fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace trellowind
