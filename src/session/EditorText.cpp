/*
 * Converts between a file's bytes and the LF-joined string that the text editor holds. Reading
 * also reports the encoding and the line ending, which the caller passes back when writing.
 */
#include "session/EditorText.h"

#include "common/TextDecoding.h"
#include "hosts/LineFiles.h"

#include <QStringEncoder>

namespace trellowind {

EditorText editorTextFromFile(std::string_view bytes)
{
    QByteArray joined;
    joined.reserve(qsizetype(bytes.size()));
    bool first = true;
    for (std::string_view line : splitLines(bytes)) {
        if (!first)
            joined += '\n';
        joined.append(line.data(), qsizetype(line.size()));
        first = false;
    }
    // The mark stays in the text, so that saving writes it back.
    bool utf8 = false;
    QString text = decodeUtf8OrLatin1(joined, ByteOrderMark::Keep, &utf8);
    return {std::move(text), utf8, lineEndOf(bytes)};
}

QByteArray fileFromEditorText(const QString& text, bool utf8, LineEnd lineEnd)
{
    const std::string_view lineBreak = lineEndText(lineEnd);
    bool asUtf8 = utf8;
    if (!asUtf8) {
        for (QChar c : text) {
            // One such character switches the whole file: "é" (0xE9) stays a single Latin-1 byte,
            // "€" (0x20AC) makes every line UTF-8.
            if (c.unicode() > 0xff) {
                asUtf8 = true; // typed text beyond Latin-1: UTF-8 keeps it
                break;
            }
        }
    }
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 2);
    qsizetype start = 0;
    // "a\n" gives one line, as start reaches 2, the size, after it; "a\n\n" gives "a" and one
    // empty line.
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        out += asUtf8 ? line.toUtf8() : line.toLatin1();
        out.append(lineBreak.data(), qsizetype(lineBreak.size()));
        start = end + 1;
    }
    return out;
}

} // namespace trellowind
