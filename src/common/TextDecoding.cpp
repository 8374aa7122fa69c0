/*
 * Validates the whole buffer before decoding any of it, so a single bad sequence sends every byte
 * through Latin-1.
 */
#include "common/TextDecoding.h"

#include <QStringDecoder>

namespace trellowind {

QString decodeUtf8OrLatin1(QByteArrayView bytes, ByteOrderMark mark, bool* utf8)
{
    const bool valid = bytes.isValidUtf8();
    if (utf8)
        *utf8 = valid;
    if (!valid)
        return QString::fromLatin1(bytes);
    // The decoder swallows a leading mark unless ConvertInitialBom is set, hence the extra flag
    // for Keep.
    QStringDecoder decoder(QStringDecoder::Utf8, mark == ByteOrderMark::Keep
                                                     ? QStringDecoder::Flag::ConvertInitialBom |
                                                           QStringDecoder::Flag::Stateless
                                                     : QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace trellowind
