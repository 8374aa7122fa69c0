#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace trellowind {

// The program's arguments (without its name), each decoded the way file names are, with
// whether that text names the very bytes given again. Qt names files in UTF-8: an argument
// that is not valid UTF-8 would name a different file, so a path given that way is refused
// rather than quietly taken for another.
struct CommandLine
{
    QStringList arguments;
    QList<bool> exact; // one per argument
};
CommandLine decodeCommandLine(int argc, const char* const* argv);

// The refusal of an option's path that does not survive decoding.
QString undecodablePathMessage(const QString& option);

} // namespace trellowind
