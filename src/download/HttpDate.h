#pragma once

#include <QByteArrayView>
#include <QDateTime>

namespace trellowind {

// A date header of HTTP (Last-Modified) in any of its three forms: "Sun, 06 Nov 1994 08:49:37
// GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994", in UTC. Invalid for
// anything else. Read here rather than by Qt's header parser, which reads past the end of
// some malformed values.
QDateTime parseHttpDate(QByteArrayView value);

} // namespace trellowind
