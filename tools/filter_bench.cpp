// Times the window's filter and a delete of many filtered rows, in process and offscreen:
//   trellowind-filter-bench HOSTS DATADIR TEXT [ROWS]
// types TEXT into the filter box one character at a time, timing each keystroke from the
// changed text to the table shown again, then selects the first ROWS shown rows (default
// 100000) and runs "Delete line" on them, every question answered OK. It edits HOSTS.
#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "app/TrellowindApplication.h"
#include "cli/CliShell.h"
#include "edit/RowFilter.h"
#include "session/EditorSession.h"
#include "session/TableDocument.h"
#include "system/LinuxPlatform.h"

#include <iostream>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <sstream>

using namespace trellowind;

int main(int argc, char** argv)
{
    TrellowindApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4)
        return 2;
    const int wanted = args.size() > 4 ? args[4].toInt() : 100000;
    LinuxPlatform platform(args[1], args[2]);
    std::ostringstream said; // the messages the command line would print
    CliShell shell(said);
    EditorSession session(platform, shell);
    MainWindow window(session, nullptr, {});
    window.formCreate();
    QApplication::processEvents();
    int writes = 0;
    QObject::connect(&session.document(), &TableDocument::hostsFileReplaced,
                     [&writes] { ++writes; });

    auto* filter = window.findChild<QLineEdit*>(u"FilterBox"_qs);
    if (!filter)
        return 1;
    const QString text = args[3];
    qint64 slowest = 0;
    for (qsizetype typed = 1; typed <= text.size(); ++typed) {
        QElapsedTimer timer;
        timer.start();
        filter->setText(text.left(typed));
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        slowest = std::max(slowest, ms);
        std::cout << "filter keystroke \"" << text.left(typed).toStdString()
                  << "\": " << qPrintable(window.statusBar()->caption()) << " in " << ms << " ms\n";
    }
    std::cout << "filter slowest keystroke: " << slowest << " ms\n";
    {
        // The core's share of a keystroke: the scan of every row on two threads.
        QElapsedTimer timer;
        timer.start();
        const std::size_t found = matchingRows(session.document().table(), RowSearch(text)).size();
        std::cout << "matcher alone: " << found << " rows in " << timer.elapsed() << " ms\n";
    }

    HostGrid* grid = window.grid();
    const int rows = std::min(wanted, grid->model()->rowCount());
    if (rows < 1)
        return 1;
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, 0), grid->model()->index(rows - 1, 1)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::size_t before = session.document().table().rowCount();
    QElapsedTimer timer;
    timer.start();
    window.runCommand(CommandId::DeleteLine);
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    const std::size_t deleted = before - session.document().table().rowCount();
    std::cout << "filtered delete: " << deleted << " rows in " << ms << " ms, " << writes
              << " write(s) of the hosts file\n";
    return deleted == std::size_t(rows) && writes == 1 ? 0 : 1;
}
