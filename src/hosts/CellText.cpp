/*
 * Converts cells between the file's bytes and the text shown for editing, without keeping a record
 * of the encoding: encodeCell() works it out again from the cell's original bytes.
 */
#include "hosts/CellText.h"

#include "common/TextDecoding.h"

#include <algorithm>

namespace trellowind {

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

bool fitsLatin1(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

QString decodeCell(std::string_view bytes)
{
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    if (isAscii(bytes))
        return QString::fromLatin1(view);
    return decodeUtf8OrLatin1(view, ByteOrderMark::Drop);
}

QByteArray encodeCell(const QString& text, std::string_view original)
{
    // A lone byte E9 is shown as "é" and goes back as E9; once "€" is typed beside it, Latin-1 no
    // longer fits and the whole cell becomes UTF-8.
    if (!isValidUtf8(original) && fitsLatin1(text))
        return text.toLatin1();
    return text.toUtf8();
}

} // namespace trellowind
