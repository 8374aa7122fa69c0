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
// Linux platform when given, as tests do. `exact` says, per argument, whether its text names
// the bytes given (see decodeCommandLine); a path that does not is refused. Empty: all do.
int runCli(const QStringList& arguments, std::ostream& out, std::ostream& err,
           Platform* platform = nullptr, const QList<bool>& exact = {});

} // namespace trellowind
