#pragma once

#include <ostream>
#include <QStringList>

namespace trellowind {

class Platform;

enum CliExit
{
    ExitOk = 0,
    ExitError = 1,
    ExitUsage = 2
};

// Runs `trellowind-cli` with `arguments` (without the program name). `platform` replaces the
// Linux platform when given, as tests do.
int runCli(const QStringList& arguments, std::ostream& out, std::ostream& err,
           Platform* platform = nullptr);

} // namespace trellowind
