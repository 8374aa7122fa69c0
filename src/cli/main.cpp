#include "cli/Cli.h"

#include <iostream>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Trellowind"_qs);
    QCoreApplication::setOrganizationName(QString());
    std::ios::sync_with_stdio(false);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return trellowind::runCli(arguments, std::cout, std::cerr);
}
