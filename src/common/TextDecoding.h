#pragma once

#include <QByteArrayView>
#include <QString>

namespace trellowind {

// What becomes of a byte-order mark at the start of UTF-8 text.
enum class ByteOrderMark
{
    Keep, // it stays in the text as U+FEFF, so that encoding the text writes it back
    Drop
};

// The one rule for bytes of unknown encoding (cells, the text editor's files, settings): UTF-8
// where all of them are valid UTF-8, Latin-1 otherwise, so that no byte is ever lost and
// encoding the text the same way gives the bytes back. `utf8`, when given, says which it was.
QString decodeUtf8OrLatin1(QByteArrayView bytes, ByteOrderMark mark, bool* utf8 = nullptr);

} // namespace trellowind
