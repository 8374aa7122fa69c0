#include "cli/Cli.h"
#include "system/CommandLinePaths.h"

#include <iostream>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Trellowind"_qs);
    QCoreApplication::setOrganizationName(QString());
    std::ios::sync_with_stdio(false);
    // Paths are the bytes given: argv itself, not Qt's copy of it, which has already replaced
    // what is not valid UTF-8.
    const trellowind::CommandLine line = trellowind::decodeCommandLine(argc, argv);
    return trellowind::runCli(line.arguments, std::cout, std::cerr, nullptr, line.exact);
}
