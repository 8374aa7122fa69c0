#pragma once

#include "common/Result.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace trellowind {

// A small INI reader and writer that keeps every line it does not change: sections, keys and
// comments of other programs or later versions survive a rewrite. Section and key names match
// without regard to case, as Windows profile files do; values are taken as written, trimmed.
// Files are read and written by loadIniFile() and saveIniFile() (io/SettingsFile.h).
class IniFile
{
public:
    IniFile() = default;

    static IniFile parse(const QString& text);
    static IniFile parseBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    QString toText() const;

private:
    struct Location
    {
        qsizetype sectionLine = -1; // -1: no such section
        qsizetype keyLine = -1;     // -1: no such key
        qsizetype lastLineOfSection = -1;
    };
    Location find(const QString& section, const QString& key) const;

    QStringList m_lines;
    QString m_lineBreak = u"\n"_qs;
    // Lines of other programs come back byte for byte: a file that is not UTF-8 is read and
    // written as Latin-1, and a byte-order mark is kept.
    bool m_latin1 = false;
    bool m_byteOrderMark = false;
};

} // namespace trellowind
