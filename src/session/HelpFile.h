#pragma once

#include <QString>

namespace trellowind {

// The help document's file name, beside the program in a build tree and in the installed
// documentation directory alike.
inline constexpr char16_t kHelpFileName[] = u"trellowind.html";

// Where an installation keeps the help document of a program in `programDir`: its
// documentation directory, found from the program's own place so that a package installed
// under another prefix still finds it.
QString installedHelpFile(const QString& programDir);

// Where the help document is for a program in `programDir`: beside it (a build tree, or a
// portable copy), else installedHelpFile(). Empty when neither holds it.
QString findHelpFile(const QString& programDir);

} // namespace trellowind
