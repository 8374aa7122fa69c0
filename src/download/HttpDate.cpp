#include "download/HttpDate.h"

#include <QString>

namespace trellowind {

QDateTime parseHttpDate(QByteArrayView value)
{
    // Longer than any date; a server's nonsense is not worth looking at.
    if (value.size() > 64)
        return {};
    QString text = QString::fromLatin1(value).simplified();
    static const char* const kForms[] = {
        "ddd, dd MMM yyyy HH:mm:ss 'GMT'", // the one servers send
        "ddd MMM d HH:mm:ss yyyy",         // asctime, its double blank made one
    };
    for (const char* form : kForms) {
        QDateTime date = QDateTime::fromString(text, QString::fromLatin1(form));
        if (date.isValid()) {
            date.setTimeSpec(Qt::UTC);
            return date;
        }
    }
    // RFC 850: the weekday is left out, since Qt would check it against 19yy; two-digit years
    // below 70 are this century.
    const qsizetype comma = text.indexOf(u", "_qs);
    if (comma > 0) {
        QDateTime date = QDateTime::fromString(text.mid(comma + 2), u"dd-MMM-yy HH:mm:ss 'GMT'"_qs);
        if (date.isValid()) {
            if (date.date().year() < 1970)
                date = date.addYears(100);
            date.setTimeSpec(Qt::UTC);
            return date;
        }
    }
    return {};
}

} // namespace trellowind
