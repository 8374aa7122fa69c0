/*
 * Starts the windowed editor: it reads the command line, builds the platform, session and window
 * on top of one another, and runs the event loop. Path options are checked before LinuxPlatform
 * receives them, and a bad one ends the program with status 2. The objects are declared in order
 * of dependence and destroyed in reverse, so the window goes before the colour scheme, session and
 * shell it points to.
 */
#include "app/MainWindow.h"
#include "app/TrellowindApplication.h"
#include "app/WidgetShell.h"
#include "session/EditorSession.h"
#include "system/CommandLinePaths.h"
#include "system/DesktopColorScheme.h"
#include "system/LinuxPlatform.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QIcon>

using namespace trellowind;

int main(int argc, char** argv)
{
    TrellowindApplication app(argc, argv);
    QApplication::setApplicationName(u"Trellowind"_qs);
    QApplication::setApplicationVersion(QStringLiteral(TRELLOWIND_VERSION));
    QApplication::setWindowIcon(QIcon(u":/trellowind.svg"_qs));
    // Ties the window to its menu entry and icon on desktops that ask (Wayland).
    QGuiApplication::setDesktopFileName(u"org.trellowind.Trellowind"_qs);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Trellowind, an editor for the hosts file"_qs);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hostsFile(u"hosts-file"_qs, u"Edit PATH instead of /etc/hosts."_qs,
                                       u"PATH"_qs);
    const QCommandLineOption dataDir(u"data-dir"_qs,
                                     u"Keep settings, backup and whitelist in DIR."_qs, u"DIR"_qs);
    parser.addOption(hostsFile);
    parser.addOption(dataDir);
    // Handles --help, --version and parse errors by itself, ending the program without returning
    // here.
    parser.process(app);
    // Qt's copy of the arguments has replaced what is not valid UTF-8: a path is checked
    // against the bytes given, so that it never quietly names another file.
    const CommandLine line = decodeCommandLine(argc, argv);
    // Stops at a bare `--`, after which words are no longer options.
    for (qsizetype i = 0; i < line.arguments.size() && line.arguments[i] != u"--"_qs; ++i) {
        const QString& arg = line.arguments[i];
        for (const QCommandLineOption& option : {hostsFile, dataDir}) {
            const QString name = u"--"_qs + option.names().constFirst();
            // Covers both spellings: in `--hosts-file PATH` the path is the next word, so entry i
            // + 1 is checked; in `--hosts-file=PATH` it is entry i.
            if ((arg == name && i + 1 < line.exact.size() && !line.exact[i + 1]) ||
                (arg.startsWith(name + u'=') && !line.exact[i])) {
                std::fprintf(stderr, "trellowind: %s\n", qPrintable(undecodablePathMessage(name)));
                return 2;
            }
        }
    }
    for (const QCommandLineOption& option : {hostsFile, dataDir}) {
        // An empty value (an unset shell variable) must not quietly mean /etc/hosts.
        if (parser.isSet(option) && parser.value(option).isEmpty()) {
            std::fprintf(stderr, "trellowind: --%s needs a value\n",
                         qPrintable(option.names().constFirst()));
            return 2;
        }
    }

    LinuxPlatform platform(parser.value(hostsFile), parser.value(dataDir));
    WidgetShell shell;
    EditorSession session(platform, shell);
    // Installed before the window exists, so errors in events delivered while it is being built
    // reach the session too.
    app.setErrorHandler(
        [&session](const QString& message) { session.reportErrorAndQuit(Error{message}); });

    DesktopColorScheme colorScheme;
    MainWindow window(session, &shell, {.dpi = std::nullopt, .colorScheme = &colorScheme});
    window.formCreate();
    // formCreate can already have led to a request to quit; the event loop is then never entered.
    if (session.quitRequested())
        return session.errorReported() ? 1 : 0;
    const int code = QApplication::exec();
    // A reported error outranks the loop's own code, which is 0 after an ordinary quit.
    return session.errorReported() ? 1 : code;
}
