/*
 * Reads and edits INI text as a list of lines, so that comments, blank lines and unknown entries
 * survive a rewrite. Parsing only splits the text; sections and keys are recognised afresh on each
 * lookup, which both reading and setting a value go through. The byte-level entry points wrap the
 * text-level ones and carry the encoding, byte order mark and line break from input to output.
 */
#include "common/IniFile.h"

#include "common/TextDecoding.h"

namespace trellowind {

namespace {

std::optional<QString> sectionName(const QString& line)
{
    // The size test also keeps front() and back() off an empty string.
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.front() == u'[' && t.back() == u']')
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isComment(const QString& t)
{
    return t.isEmpty() || t.front() == u';' || t.front() == u'#';
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<QString> keyName(const QString& line)
{
    const QString t = line.trimmed();
    if (isComment(t))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    // Rejects a line without '=' (-1) and one with nothing before it (0).
    if (eq <= 0)
        return std::nullopt;
    return t.left(eq).trimmed();
}

} // namespace

IniFile IniFile::parseBytes(const QByteArray& bytes)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    bool utf8 = false;
    IniFile ini = parse(decodeUtf8OrLatin1(body, ByteOrderMark::Drop, &utf8));
    ini.m_latin1 = !utf8;
    ini.m_byteOrderMark = bom;
    return ini;
}

QByteArray IniFile::toBytes() const
{
    const QString text = toText();
    return (m_byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
           (m_latin1 ? text.toLatin1() : text.toUtf8());
}

IniFile IniFile::parse(const QString& text)
{
    IniFile ini;
    // One CRLF anywhere makes toText() end every line with CRLF, even in a file of mixed breaks.
    if (text.contains(u"\r\n"_qs))
        ini.m_lineBreak = u"\r\n"_qs;
    QString normalised = text;
    normalised.replace(u"\r\n"_qs, u"\n"_qs);
    ini.m_lines = normalised.split(u'\n');
    // Text ending in a break splits into a final empty piece: "a=1\n" gives "a=1" and "". Kept, it
    // would add a blank line on each rewrite.
    if (!ini.m_lines.isEmpty() && ini.m_lines.back().isEmpty())
        ini.m_lines.removeLast();
    return ini;
}

IniFile::Location IniFile::find(const QString& section, const QString& key) const
{
    Location where;
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionName(m_lines[i])) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                where.sectionLine = where.lastLineOfSection = i;
            continue;
        }
        if (!inSection)
            continue;
        const auto name = keyName(m_lines[i]);
        // Only key lines move the end, so setValue() inserts before trailing blanks and comments:
        // with [A] at 0, x=1 at 1 and a blank at 2, a new key lands at 2.
        if (name) {
            where.lastLineOfSection = i;
            // The first of duplicate keys wins.
            if (where.keyLine < 0 && name->compare(key, Qt::CaseInsensitive) == 0)
                where.keyLine = i;
        }
    }
    return where;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const Location where = find(section, key);
    if (where.keyLine < 0)
        return std::nullopt;
    const QString& line = m_lines[where.keyLine];
    // Cuts at the first '=', so "a=b=c" yields "b=c".
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    // An existing key with an empty value returns the empty string, not the fallback.
    return value(section, key).value_or(fallback);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const Location where = find(section, key);
    if (where.keyLine >= 0) {
        const QString& line = m_lines[where.keyLine];
        // Keeps the key's spelling from the file, not the caller's.
        m_lines[where.keyLine] = line.left(line.indexOf(u'=')).trimmed() + u'=' + value;
        return;
    }
    if (where.sectionLine >= 0) {
        m_lines.insert(where.lastLineOfSection + 1, key + u'=' + value);
        return;
    }
    if (!m_lines.isEmpty() && !m_lines.back().trimmed().isEmpty())
        m_lines.append(QString());
    m_lines.append(u'[' + section + u']');
    m_lines.append(key + u'=' + value);
}

QString IniFile::toText() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + m_lineBreak;
    return text;
}

} // namespace trellowind
