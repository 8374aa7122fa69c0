#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace trellowind {

// Cells hold the file's own bytes. They are decoded only to be shown: as UTF-8 where that is
// valid, as Latin-1 otherwise, so no byte is ever lost.
QString decodeCell(std::string_view bytes);
bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Turns edited text back into bytes in the encoding the cell was shown in.
QByteArray encodeCell(const QString& text, std::string_view original);

} // namespace trellowind
