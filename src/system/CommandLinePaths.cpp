/*
 * Turns argv into text and records, for each argument, whether that text still leads back to the
 * bytes given.
 */
#include "system/CommandLinePaths.h"

#include <QFile>

namespace trellowind {

CommandLine decodeCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        line.arguments.append(QFile::decodeName(raw));
        // Invalid bytes decode to a replacement character, which encodes to different bytes, so
        // the comparison gives false.
        line.exact.append(QFile::encodeName(line.arguments.constLast()) == raw);
    }
    return line;
}

QString undecodablePathMessage(const QString& option)
{
    return u"the path given to "_qs + option +
           u" is not valid UTF-8, and Trellowind could only open a different file under that "
           "name; rename the file or give another path"_qs;
}

} // namespace trellowind
