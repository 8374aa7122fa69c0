// Starts the real window offscreen on a hosts file and saves it as a PNG, so the look can be
// checked without a display: screenshot HOSTS DATADIR OUT.png [theme-cycles] [read-only]
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "app/TrellowindApplication.h"
#include "app/WidgetShell.h"
#include "session/EditorSession.h"
#include "system/DesktopColorScheme.h"
#include "system/LinuxPlatform.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <QToolBox>

using namespace trellowind;

int main(int argc, char** argv)
{
    TrellowindApplication app(argc, argv);
    QApplication::setApplicationName(u"Trellowind"_qs);
    QApplication::setWindowIcon(QIcon(u":/trellowind.svg"_qs));
    const QStringList args = QApplication::arguments();
    if (args.size() < 4)
        return 2;
    LinuxPlatform platform(args[1], args[2]);
    WidgetShell shell;
    EditorSession session(platform, shell);
    QElapsedTimer timer;
    timer.start();
    // TRELLOWIND_COLOR_SCHEME, when set, says light or dark in place of the desktop.
    DesktopColorScheme colorScheme;
    MainWindow window(session, &shell, {.dpi = std::nullopt, .colorScheme = &colorScheme});
    window.formCreate();
    QApplication::processEvents();
    // How long a person waits from start to a shown table with its idle status.
    qInfo("window ready with %zu rows in %lld ms: %s", session.document().table().rowCount(),
          timer.elapsed(), qPrintable(window.statusBar()->caption()));
    const int cycles = args.size() > 4 ? args[4].toInt() : 0;
    for (int i = 0; i < cycles; ++i)
        window.cycleTheme();
    const QString state = args.size() > 5 ? args[5] : QString();
    timer.restart();
    if (state == u"read-only"_qs)
        window.runCommand(CommandId::ToggleReadOnly);
    else if (state == u"memopad"_qs)
        window.runCommand(CommandId::OpenMemoPad);
    else if (state == u"whitelist"_qs)
        window.runCommand(CommandId::ViewEditWhitelist);
    else if (state == u"transfer"_qs) {
        // The window as the download driver leaves it while a list arrives, 42 % of it in.
        session.controls().downloadPagesOff();
        shell.setStatusCaption(u"Connecting to Site"_qs);
        session.controls().downloadMenusOff();
        shell.setStatusMaximum(1'000'000);
        shell.setStatusPosition(420'000);
    }
    // The page of the navigation pane to show, by its place (0 is File Handling).
    if (args.size() > 6)
        window.navigationPane()->setCurrentIndex(args[6].toInt());
    QApplication::processEvents();
    if (!state.isEmpty() && state != u"-"_qs)
        qInfo("%s shown in %lld ms", qPrintable(state), timer.elapsed());
    return window.grab().save(args[3]) ? 0 : 1;
}
