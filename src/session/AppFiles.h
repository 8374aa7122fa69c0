#pragma once

#include <QString>

namespace trellowind {

// The program's own files in its data directory, and its settings.
class AppFiles
{
public:
    explicit AppFiles(QString appDir) : m_appDir(std::move(appDir)) {}

    const QString& appDir() const { return m_appDir; }
    QString backupPath() const { return m_appDir + u"hostsbak.bak"_qs; }
    QString settingsPath() const { return m_appDir + u"Trellowind.ini"_qs; }
    QString whitelistPath() const { return m_appDir + u"whitelist.txt"_qs; }
    QString tempLoadPath() const { return m_appDir + u"Trellowind.tmp"_qs; }
    QString scratchPath() const { return m_appDir + u"Trellowind.sort"_qs; }

    // A setting, trimmed; `fallback` when the file, the key or a value is missing.
    QString settingValue(const QString& section, const QString& key, const QString& fallback) const;

private:
    QString m_appDir;
};

} // namespace trellowind
