/*
 * Drives the real main window of the hosts-file editor through Qt Test and compares three things:
 * the bytes on disk, the state of the widgets, and the prompts shown. Most tests build a Window
 * fixture, which writes a hosts file into a temporary directory, opens the window over it and
 * stands in for the platform and the message boxes. A test queues the prompts it expects, sends
 * mouse, key or menu events, and then reads the file and the table back. Expected prompts, and
 * timers that act on a menu, have to be in place before the event that causes them, because the
 * prompt or menu is dealt with while that event is still being handled.
 */
#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "app/MemoEditor.h"
#include "app/StatusBar.h"
#include "app/WidgetShell.h"
#include "session/EditorSession.h"
#include "session/StockHosts.h"
#include "support/FakePlatform.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"
#include "support/ZipFixture.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The question a line deletion asks. It is shared by the tests that delete a row, each of which
// queues it with the answer it wants.
const QString kDelete = u"Press OK to Delete selected line."_qs;

// The real window over a hosts file in a temporary directory, with scripted prompts.
struct Window
{
    // Although the initialiser list names just two members, they are built in the order they are
    // declared: dir, platform, shell, session. So platform gets the path of a directory that
    // exists, and session gets a platform and a shell that are already built.
    explicit Window(const QByteArray& hosts, bool readOnly = false)
        : platform(dir.path()), session(platform, shell)
    {
        // The file has to be on disk before formCreate(), since the tests find its rows in the
        // table as soon as the constructor is done. The read-only state is set after the write,
        // and also before formCreate(), so that the window comes up with its commands already
        // gated.
        writeBytes(platform.hostsFile(), hosts);
        QVERIFY(platform.setReadOnly(platform.hostsFile(), readOnly).ok());
        // 96.0 selects the normal layout, whose pixel sizes layout() checks. largeFontsLayout()
        // passes 120.0 instead and therefore has to build its window without this fixture.
        window = std::make_unique<MainWindow>(session, nullptr, MainWindow::Options{96.0});
        window->formCreate();
        // Nothing here calls show(), so the window must already be showing by now. Waiting for the
        // exposure matters to tests that grab pixels, send clicks or ask whether a control is
        // visible.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Reads the disk again on each call, so a comparison sees what was really saved and not what
    // the table holds.
    QByteArray file() const { return readBytes(platform.hostsFile()); }
    // Searches the whole tree below the window and gives null when no child has both this name and
    // this type.
    template <typename T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // The result is in viewport coordinates, which is why events using it go to grid->viewport()
    // and not to the grid. It is the centre of the whole cell, not of its visible part: a Host
    // cell 1100 wide that starts at 114 has its centre near x = 664. gridNeverScrollsSideways()
    // needs a point in sight and intersects with the viewport itself.
    QPoint cellCentre(int row, int column) const
    {
        return window->grid()->visualRect(window->grid()->model()->index(row, column)).center();
    }
    // Chooses a cell and double-clicks it, as a person starts an edit; returns the cell's
    // editor once it has the focus, or null when none opened.
    QLineEdit* editCell(int row, int column) const
    {
        HostGrid* grid = window->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
        // Looked up straight after the double click, so the editor has to be created while that
        // event is handled.
        auto* editor = grid->findChild<QLineEdit*>();
        // The focus may arrive later than the editor itself. Waiting for it matters most to the
        // case that ends an edit by taking the focus away, since an editor that never had the
        // focus cannot lose it.
        if (!editor || !QTest::qWaitFor([editor] { return editor->hasFocus(); }))
            return nullptr;
        return editor;
    }

    // The order of these members is a rule, not a matter of taste. Each one uses those above it,
    // and destruction runs the other way: the window goes first, while its session still exists,
    // and the directory is removed last.
    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    std::unique_ptr<MainWindow> window;
};

// Picks `action` from a menu once it is open, as a person would with the keyboard.
void chooseWhenOpen(QMenu* menu, QAction* action)
{
    // Call this before the event that opens the menu. An open menu runs an event loop of its own
    // and holds the sender until it closes, so the zero timer fires inside that loop. Code placed
    // after the opening event would run too late to choose anything. Making the action active
    // first is what lets Return trigger it.
    QTimer::singleShot(0, menu, [menu, action] {
        QTRY_VERIFY(menu->isVisible());
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

} // namespace

// The class holds no data, so no test depends on what another one left behind. A slot whose name
// ends in _data fills a table, and the test it is named after runs once for each row of it. The
// QFETCH names and types in the test must match the addColumn calls there.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void modelIsSound();
    void doubleClickEditsAndSaves_data();
    void doubleClickEditsAndSaves();
    void doubleClickOnReadOnlyDoesNothing();
    void pastedLineBreaksStayInOneRow_data();
    void pastedLineBreaksStayInOneRow();
    void losingTextIsAskedFirst();
    void popupDelete_data();
    void popupDelete();
    void deleteButtonOpensItsMenu();
    void longCellsCanBeReadWhole_data();
    void longCellsCanBeReadWhole();
    void columnEdgeDoubleClickFits();
    void gridNeverScrollsSideways_data();
    void gridNeverScrollsSideways();
    void gridScrollsAcrossTheHostColumn();
    void dropDownsOpenOnClickAndRightClick_data();
    void dropDownsOpenOnClickAndRightClick();
    void readOnlyGatingAndToggle();
    void failedReadOnlyToggleShowsErrorAndQuits();
    void sortButtonAndImportMenu();
    void doubleClicksCycleTheme();
    void themesDifferAtAGlance();
    void failedSaveShowsErrorAndQuits();
    void outsideChangeKeptOnReload();
    void outsideChangeDuringDownloadReloaded();
    void outsideChangeInMemoPadReloaded();
    void deletedFileCreatedAgainOnReload();
    void statusBarIdleAfterTransfer_data();
    void statusBarIdleAfterTransfer();
    void largeFileLoads();
    void largeFontsLayout();
    void addLineFromEntryBox();
    void toggleCommentFromButtonAndPopup();
    void searchWrapsAndFocusesBox();
    void everyEditingCommandFollowsReadOnly();
    void menusHoldTheirItems();
    void clipboardKeepsText();
    void helpPageAndDnsCheck();
    void downloadHidesPagesAndBringsThemBack();
    void tabWalksThePageThenTheTable_data();
    void tabWalksThePageThenTheTable();
    void everyControlHasAnAccessibleName();
    void windowIsAWindowToAccessibility();
    void everyButtonAndMenuItemHasAnIcon();
    void paneControlsShareTheWindowFont();
    void paneIconsStandInOneColumn();
    void pageHeadersKeepTheirFont_data();
    void pageHeadersKeepTheirFont();
    void surfaceInEachState_data();
    void surfaceInEachState();
    void acceleratorsOpenPages_data();
    void acceleratorsOpenPages();
    void acceleratorsRunCommands();
    void memoPadOverTheGrid();
    void memoPadSavesTheSameBytes_data();
    void memoPadSavesTheSameBytes();
    void memoPadWithAMillionLines();
};

// Pins the pixel geometry at the normal scale, first at the start-up size and then after the
// window has grown.
void TestMainWindow::layout()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    MainWindow& win = *w.window;
    QVERIFY(win.windowTitle().contains(u"Trellowind"_qs));
    QVERIFY(win.windowTitle().contains(u"4.3"_qs));
    QToolBox* pane = win.navigationPane();
    QCOMPARE(pane->objectName(), u"NP"_qs);
    // Each entry pairs the page's object name with its title, and the order counts.
    // JvNavPanelPage5 stands before JvNavPanelPage4, so index 3 is Tools and index 4 is Help; the
    // other tests rely on these positions when they call setCurrentIndex().
    QStringList pages;
    for (int i = 0; i < pane->count(); ++i)
        pages << pane->widget(i)->objectName() + u'=' + pane->itemText(i);
    QCOMPARE(pages, (QStringList{u"JvNavPanelPage1=&File Handling"_qs,
                                 u"JvNavPanelPage2=&Editing"_qs, u"JvNavPanelPage3=&Download"_qs,
                                 u"JvNavPanelPage5=&Tools"_qs, u"JvNavPanelPage4=&Help"_qs}));
    QCOMPARE(pane->currentIndex(), 0);
    QCOMPARE(pane->width(), 203);

    HostGrid* grid = win.grid();
    QCOMPARE(grid->rowHeight(0), 18);
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(grid->columnWidth(0), 114);
    QCOMPARE(grid->columnWidth(1), 1100);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(grid->geometry().top(), 6);
    // The pane is 203 wide and the grid begins 10 pixels to its right: 203 + 10 = 213.
    QCOMPARE(grid->geometry().left(), 213);
    QCOMPARE(grid->width(), 445);
    // 24 is the height of the status bar. The other 18 pixels are the margins: 6 above the grid,
    // as its top shows, and so 12 between the grid and the status bar. doubleClicksCycleTheme()
    // clicks into that lower strip.
    QCOMPARE(grid->height(), win.height() - 24 - 18);
    // The start-up size is also the smallest one, so the window can grow from this layout but not
    // shrink below it.
    QCOMPARE(win.minimumSize(), win.size());
    QCOMPARE(win.statusBar()->height(), 24);
    QVERIFY(!win.textEditor()->isVisible());
    QCOMPARE(win.textEditor()->tabStopDistance() > 20, true);

    // The grid keeps its distance to every edge as the window grows.
    win.resize(win.width() + 100, win.height() + 50);
    // 445 + 100 = 545: the grid takes the whole growth in width and the pane none of it. The sizes
    // are read right after resize(), with no wait.
    QCOMPARE(grid->width(), 545);
    QCOMPARE(grid->height(), win.height() - 24 - 18);
    // bottom() is the last pixel row inside the rectangle, hence the - 1 for a bar that touches
    // the window's lower edge.
    QCOMPARE(win.statusBar()->geometry().bottom(), win.height() - 1);
}

// Leaves Qt's model checker attached while the table loses a row and is then read again from disk.
// The checker listens to the model's signals, so a row removal or reload that is announced wrongly
// fails here, even where the final rows would look right.
void TestMainWindow::modelIsSound()
{
    Window w("a 1\nb 2\nc 3\n");
    QAbstractItemModelTester tester(w.window->grid()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Queued before the command, because the question is asked while runCommand() is still
    // running.
    w.shell.expectAsk(kDelete, true);
    w.window->runCommand(CommandId::DeleteLine);
    // Goes to the document directly and not through a menu, so that the model changes under the
    // checker a second time, with no user command involved.
    QVERIFY(w.session.document().reloadHosts().ok());
}

void TestMainWindow::doubleClickEditsAndSaves_data()
{
    QTest::addColumn<bool>("byFocusLoss");
    QTest::newRow("Enter") << false;
    QTest::newRow("focus leaves the editor") << true;
}

// Follows one cell edit from double click to saved file, ended either by Enter or by moving the
// focus to a button in the pane. Both ways have to save the same bytes.
void TestMainWindow::doubleClickEditsAndSaves()
{
    QFETCH(bool, byFocusLoss);
    Window w("127.0.0.1 localhost\n0.0.0.0   ads.example\n");
    HostGrid* grid = w.window->grid();
    auto* editor = w.editCell(1, 1);
    QVERIFY(editor);
    // While a cell is being edited the grid selects single items and shows a text cursor. The
    // checks after the save make sure that it goes back to whole rows and the pointing hand.
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    QCOMPARE(grid->viewport()->cursor().shape(), Qt::IBeamCursor);
    editor->selectAll();
    QTest::keyClicks(editor, u"tracker.example"_qs);
    if (byFocusLoss)
        w.find<QPushButton>(u"JvNavPanelButton1"_qs)->setFocus();
    else
        QTest::keyClick(editor, Qt::Key_Return);
    // The whole table is written, not just the edited row. Row 0 was never touched, yet its space
    // comes back as a tab, and the three spaces of row 1 shrink to one tab as well. The comparison
    // is retried, which leaves room for the save to finish in a later pass of the event loop.
    QTRY_COMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\ttracker.example\n"));
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!w.session.controls().cellEditing());
}

void TestMainWindow::doubleClickOnReadOnlyDoesNothing()
{
    Window w("127.0.0.1 localhost\n", true);
    HostGrid* grid = w.window->grid();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, w.cellCentre(0, 1));
    QVERIFY(!grid->findChild<QLineEdit*>());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The space is still there. Any save of the table would have turned it into a tab, so this
    // comparison also shows that nothing was written.
    QCOMPARE(w.file(), QByteArray("127.0.0.1 localhost\n"));
}

// Both kinds of line break have to become one space. In the CR LF case that is two characters
// turning into one, not into two spaces.
void TestMainWindow::pastedLineBreaksStayInOneRow_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("LF") << u"a.example\nb.example"_qs << QByteArray("a.example b.example");
    QTest::newRow("CR LF") << u"a.example\r\nb.example"_qs << QByteArray("a.example b.example");
}

// A cell is one field of one line in the file. A line break that got through would end the row
// early and put b.example on a line of its own, so the test checks the file, the number of rows
// and the text in the cell.
void TestMainWindow::pastedLineBreaksStayInOneRow()
{
    QFETCH(QString, clip);
    QFETCH(QByteArray, host);
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    auto* editor = w.editCell(1, 1);
    QVERIFY(editor);
    QGuiApplication::clipboard()->setText(clip);
    editor->selectAll();
    // Pasted with the key and not set as text, so that the break passes through the editor's own
    // paste handling.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w.file(), "127.0.0.1\tlocalhost\n0.0.0.0\t" + host + "\n");
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
    QCOMPARE(w.window->grid()->model()->index(1, 1).data().toString(), QString::fromUtf8(host));
}

// Covers a file with content that the table cannot hold. The question has to come before anything
// is lost, and Cancel has to leave the file, the table and any typed text as they were. The three
// parts share one window, so each begins with what the one before it left.
void TestMainWindow::losingTextIsAskedFirst()
{
    const QByteArray file =
        QByteArray("127.0.0.1 localhost\n0.0.0.0 ads.example\n") + QByteArray("\0more\n", 6);
    Window w(file);
    const QString ask = u"The table does not hold all of "_qs + w.platform.hostsFile() +
                        u":\n- line 3 holds a NUL byte; the 6 bytes from it to the end of the "
                        "file are not in the table\n\nWriting the table leaves this text out "
                        "for good. Press OK to write it anyway, Cancel to write nothing."_qs;
    HostGrid* grid = w.window->grid();

    // Cancel before a cell edit: no editor opens, nothing is written.
    w.shell.expectAsk(ask, false);
    // Sent by hand and not through editCell(), since here the right outcome is that no editor
    // appears.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, w.cellCentre(1, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, w.cellCentre(1, 1));
    QVERIFY(w.shell.allShown());
    // Accepts either no editor at all or one that exists but is hidden. What matters is that the
    // person has nothing to type into.
    QVERIFY(!grid->findChild<QLineEdit*>() || !grid->findChild<QLineEdit*>()->isVisible());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.file(), file);

    // Cancel on Add Line keeps what was typed; the program goes on.
    w.window->navigationPane()->setCurrentIndex(1);
    auto* entry = w.find<QLineEdit>(u"Edit1"_qs);
    entry->setText(u"0.0.0.0 new.example"_qs);
    w.shell.expectAsk(ask, false);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton7"_qs), Qt::LeftButton);
    QVERIFY(w.shell.allShown());
    // Cancel is an answer, not a failure. Compare failedSaveShowsErrorAndQuits(), where a write
    // that fails does ask the program to quit.
    QVERIFY(!w.session.quitRequested());
    QCOMPARE(entry->text(), u"0.0.0.0 new.example"_qs);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(w.file(), file);

    // OK: the edit goes on and the file takes the table.
    w.shell.expectAsk(ask, true);
    // One question is scripted for the whole edit: it is asked when the cell is opened, and the
    // save that follows has no second one queued for it.
    auto* editor = w.editCell(1, 1);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"mine.example"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    // The third line, with its NUL, is gone and the rest is in the table's own form with tabs.
    // This is the loss the question warned about.
    QTRY_COMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tmine.example\n"));
    QVERIFY(w.shell.allShown());
}

// The two expected files differ in more than the missing row. OK writes the table, so its
// separators are tabs; Cancel writes nothing, so the spaces stay.
void TestMainWindow::popupDelete_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("OK") << true << QByteArray("a\t1\nc\t3\n");
    QTest::newRow("Cancel") << false << QByteArray("a 1\nb 2\nc 3\n");
}

// Deletes a row through the grid's right-click menu. No row is chosen first, so the right click
// itself has to pick row 1, "b 2", before the command runs.
void TestMainWindow::popupDelete()
{
    QFETCH(bool, ok);
    QFETCH(QByteArray, file);
    Window w("a 1\nb 2\nc 3\n");
    HostGrid* grid = w.window->grid();
    QMenu* popup = w.window->menu(u"PopupMenu1"_qs);
    QAction* item = popup->findChild<QAction*>(u"Deleteline3"_qs);
    QVERIFY(item && item->isEnabled());
    QCOMPARE(item->text(), u"Delete line"_qs);
    w.shell.expectAsk(kDelete, ok);
    // Set up before the event is sent, because sendEvent() below does not return until the menu
    // has closed.
    chooseWhenOpen(popup, item);
    const QPoint at = w.cellCentre(1, 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    // No retry is needed: the menu, the question and the save have all run inside sendEvent().
    QCOMPARE(w.file(), file);
    QCOMPARE(grid->model()->rowCount(), ok ? 2 : 3);
    QVERIFY(w.shell.allShown());
}

// The same deletion by way of the pane's drop-down button. The chosen row has to survive the click
// on the button, since the command works on the row selected in the grid.
void TestMainWindow::deleteButtonOpensItsMenu()
{
    Window w("a 1\nb 2\n");
    QTest::mouseClick(w.window->grid()->viewport(), Qt::LeftButton, {}, w.cellCentre(1, 0));
    w.window->navigationPane()->setCurrentIndex(1);
    auto* button = w.find<QPushButton>(u"JvNavPanelButton6"_qs);
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QMenu* menu = w.window->menu(u"PopupDelete"_qs);
    QCOMPARE(button->menu(), menu);
    w.shell.expectAsk(kDelete, true);
    chooseWhenOpen(menu, menu->findChild<QAction*>(u"MenuItem5"_qs));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(w.file(), QByteArray("a\t1\n"));
    // The caption counts the rows that are left, so it shows that the status was renewed after the
    // save.
    QCOMPARE(w.shell.caption(), u"1 Lines - Idle"_qs);

    // A right click opens the same menu.
    QTimer::singleShot(0, menu, [menu] {
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, button->rect().center(),
                            button->mapToGlobal(button->rect().center()));
    // This time the menu is closed without a choice, and no further question is queued. The right
    // click is there to show that the same menu opens, not to delete again.
    QApplication::sendEvent(button, &event);
    QVERIFY(w.shell.allShown());
}

// Pairs each of eight actions with two starting positions, 16 rows in all. Starting at 0 catches
// an action that scrolls to the right; starting at 150 also catches one that jumps back to the
// left edge.
void TestMainWindow::gridNeverScrollsSideways_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("sideways"); // where the person left the horizontal scroll bar
    for (const char* action : {"left click on Host", "right click on Host", "End", "Ctrl+End",
                               "Ctrl+Home", "Down", "Menu key", "Shift+F10"}) {
        QTest::addRow("%s, from the left", action) << QString::fromLatin1(action) << 0;
        QTest::addRow("%s, scrolled across", action) << QString::fromLatin1(action) << 150;
    }
}

// The row numbers refer to the file that the test below builds: 2 is the long host, 3 the IPv6
// address, and 70 the last line, which is long again. Change them together with that file.
void TestMainWindow::longCellsCanBeReadWhole_data()
{
    QTest::addColumn<int>("row");    // the long cell's row: far down is out of view at first
    QTest::addColumn<int>("column"); // 0 Address, 1 Host
    QTest::newRow("200-character host") << 2 << 1;
    QTest::newRow("whole IPv6 address") << 3 << 0;
    QTest::newRow("long host scrolled into view") << 70 << 1;
}

// A column is widened to suit the rows in view. The test brings the long cell into view, waits for
// the column to grow past its text, and then checks that scrolling can reach the end of it.
void TestMainWindow::longCellsCanBeReadWhole()
{
    QFETCH(int, row);
    QFETCH(int, column);
    const QByteArray longHost =
        QByteArray("very-long-subdomain-").repeated(9) + "end-of-name.example";
    // 20 characters nine times are 180, and the ending adds 19, which makes 199. The check guards
    // the test's own input, since a shorter name might fit without any widening.
    QCOMPARE(longHost.size(), 199);
    QByteArray hosts = "127.0.0.1 localhost\n0.0.0.0 short.example\n";
    hosts += "0.0.0.0 " + longHost + "\n";
    hosts += "2001:252:0:1::2008:8 v6.example\n";
    // Four lines come before this loop and it adds rows 4 to 69, so the line appended after it is
    // row 70. That is far enough down to be out of view at the start.
    for (int i = 4; i < 70; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".example\n";
    hosts += "0.0.0.0 " + longHost + ".far\n";
    Window w(hosts);
    HostGrid* grid = w.window->grid();
    const QModelIndex cell = grid->model()->index(row, column);
    const QString text = cell.data().toString();
    // For row 70 this is the step that matters: until the row is in view, its text has no say in
    // the column's width.
    grid->scrollTo(cell);
    // Once in view, the column holds the whole text: no "…".
    const int textWidth = grid->fontMetrics().horizontalAdvance(text);
    QTRY_VERIFY2(grid->columnWidth(column) > textWidth,
                 qPrintable(u"%1 <= %2"_qs.arg(grid->columnWidth(column)).arg(textWidth)));
    // And the scroll bar reaches the column's end.
    QScrollBar* sideways = grid->horizontalScrollBar();
    // The scroll range follows the new width once the view has laid itself out again.
    QTRY_VERIFY([&] {
        // Set anew on each attempt, because the maximum can still grow between two tries while the
        // view lays itself out.
        sideways->setValue(sideways->maximum());
        return grid->columnViewportPosition(column) + grid->columnWidth(column) <=
               grid->viewport()->width();
    }());
    // The visible part of the cell has to reach at least as far as the text does, measured from
    // the column's left edge. A column wide enough but cut off by the viewport would fail here.
    const QRect shown = grid->visualRect(cell).intersected(grid->viewport()->rect());
    QVERIFY(shown.right() >= grid->columnViewportPosition(column) + textWidth);
}

// A width set by hand has to win over the automatic fitting until the person asks for fitting
// again. The test lets the column fit itself, drags it narrower, runs the automatic fit, and then
// double-clicks the edge.
void TestMainWindow::columnEdgeDoubleClickFits()
{
    const QByteArray longHost = QByteArray("long-name-").repeated(20) + "example";
    Window w("127.0.0.1 localhost\n0.0.0.0 " + longHost + "\n");
    HostGrid* grid = w.window->grid();
    const int textWidth = grid->fontMetrics().horizontalAdvance(QString::fromLatin1(longHost));
    QTRY_VERIFY(grid->columnWidth(1) > textWidth);
    QHeaderView* header = grid->horizontalHeader();
    const int fitted = grid->columnWidth(1);
    // Dragged narrower by the person: that width stands while rows scroll by.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    // The horizontal position is the last pixel of the Host section, where the header takes a
    // press as the start of a resize. Half the header's height is simply a spot well inside it.
    const int y = header->height() / 2;
    // A drag is a press, a move with the button down and a release, here 300 pixels to the left.
    // The events go to the header's viewport, which is the widget that receives the mouse.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge - 300, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 300, y));
    const int dragged = grid->columnWidth(1);
    QVERIFY2(dragged < fitted, qPrintable(u"%1 %2"_qs.arg(dragged).arg(fitted)));
    // Called directly to stand for the fitting that happens as rows scroll by. The next line shows
    // that it leaves the dragged width alone.
    grid->fitColumnsToRowsInView();
    QCOMPARE(grid->columnWidth(1), dragged);
    // A double click on its edge fits it to the rows in view again.
    const int newEdge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    // The edge has moved with the drag, so its position was worked out again; the old one would no
    // longer be on the border.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(newEdge, y));
    QVERIFY(grid->columnWidth(1) >
            grid->fontMetrics().horizontalAdvance(QString::fromLatin1(longHost)));
}

void TestMainWindow::gridNeverScrollsSideways()
{
    // Choosing a row, by mouse or key, leaves the view where it was: the Host column is
    // 1100 pixels wide, and bringing all of a cell into view scrolled every address and the
    // start of every name out of sight.
    QFETCH(QString, action);
    // Where the horizontal bar starts, and where it has to be when the action is over.
    QFETCH(int, sideways);
    // localhost is row 0 and the loop adds 60 more, so the last row is 60. That is the row
    // Ctrl+End has to reach.
    QByteArray hosts = "127.0.0.1 localhost\n";
    for (int i = 0; i < 60; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".example\n";
    Window w(hosts);
    HostGrid* grid = w.window->grid();
    QScrollBar* bar = grid->horizontalScrollBar();
    grid->setFocus();
    // The cell is made current before the bar is placed, so that any scrolling this causes is
    // overruled by the next line.
    grid->setCurrentIndex(grid->model()->index(3, 1));
    bar->setValue(sideways);
    // Makes sure that the bar really took the value. If its range ended before 150, the bar would
    // clamp the value and the comparison at the end would mean nothing.
    QCOMPARE(bar->value(), sideways);
    const int rowBefore = grid->currentRow();

    // A point on the visible part of a Host cell.
    const auto onHost = [grid](int row) {
        return grid->visualRect(grid->model()->index(row, 1))
            .intersected(grid->viewport()->rect())
            .center();
    };
    QMenu* popup = w.window->menu(u"PopupMenu1"_qs);
    // Stays an invalid rectangle until the menu has been seen open. The branches below use that as
    // the sign that it opened at all.
    QRect menuAt;
    // Like chooseWhenOpen(), this has to be called before the event that opens the menu. It notes
    // where the menu stands and closes it without choosing anything.
    const auto closeWhenOpen = [&] {
        QTimer::singleShot(0, popup, [&] {
            QTRY_VERIFY(popup->isVisible());
            menuAt = popup->geometry();
            popup->close();
        });
    };
    if (action == u"left click on Host"_qs) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onHost(5));
        QCOMPARE(grid->currentRow(), 5);
    } else if (action == u"right click on Host"_qs) {
        const QPoint at = onHost(6);
        closeWhenOpen();
        // A right click by hand: press, context-menu request, release. The request is sent
        // separately because the mouse functions of Qt Test do not produce one.
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
        QTRY_VERIFY(menuAt.isValid());
        QCOMPARE(grid->currentRow(), 6);
    } else if (action == u"End"_qs) {
        QTest::keyClick(grid, Qt::Key_End);
    } else if (action == u"Ctrl+End"_qs) {
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->currentRow(), 60);
        // Going to the last row must still scroll down to it. Staying put applies to the sideways
        // position, not to the vertical one.
        QVERIFY(grid->viewport()->rect().contains(onHost(60)));
    } else if (action == u"Ctrl+Home"_qs) {
        // Goes to the far end first so that Ctrl+Home has a way to travel, and puts the bar back
        // where this case wants it before the key under test is pressed.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        bar->setValue(sideways);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->currentRow(), 0);
    } else if (action == u"Down"_qs) {
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), rowBefore + 1);
    } else {
        // Both ways to ask for the menu by keyboard end up here and share the checks on where it
        // opens.
        closeWhenOpen();
        if (action == u"Menu key"_qs) {
            // The window system turns the Menu key into a context-menu request, which the widget
            // layer sends to the focus widget at the point it names for its cursor.
            const QPoint at = grid->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at, grid->mapToGlobal(at));
            QApplication::sendEvent(grid, &event);
        } else {
            QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(menuAt.isValid());
        // At the chosen row: just below it, inside the table, not wherever the pointer is.
        QCOMPARE(grid->currentRow(), rowBefore);
        const QRect row = grid->visualRect(grid->model()->index(rowBefore, 0));
        // The row's top plus its height is the first pixel line below the row, which is where the
        // menu's upper edge belongs.
        const QPoint rowBottom =
            grid->viewport()->mapToGlobal(QPoint(0, row.top() + grid->rowHeight(rowBefore)));
        QCOMPARE(menuAt.top(), rowBottom.y());
        const QRect table(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size());
        QVERIFY2(table.contains(menuAt.topLeft()),
                 qPrintable(u"menu at %1,%2"_qs.arg(menuAt.left()).arg(menuAt.top())));
    }
    QCOMPARE(bar->value(), sideways);
    // The header has its own offset. If it went out of step with the bar, the titles would no
    // longer stand above their columns.
    QCOMPARE(grid->horizontalHeader()->offset(), sideways);
}

void TestMainWindow::gridScrollsAcrossTheHostColumn()
{
    // Wherever the two columns are wider than the view there is a way across and back: the
    // horizontal scroll bar, and Left and Right while whole rows are selected.
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    HostGrid* grid = w.window->grid();
    QScrollBar* bar = grid->horizontalScrollBar();
    QVERIFY(bar->isVisible());
    // What cannot be seen at once is the two column widths less the view: with a viewport 440
    // wide, for example, 1214 - 440 = 774.
    QCOMPARE(bar->maximum(), 114 + 1100 - grid->viewport()->width());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    // The size of one step is measured and not assumed. What the test asks for is that Right moves
    // the view and that the same number of Left presses brings it back.
    const int step = bar->value();
    QVERIFY2(step > 0, qPrintable(QString::number(step)));
    QCOMPARE(grid->horizontalHeader()->offset(), step);
    QTest::keyClick(grid, Qt::Key_Right);
    // The second step may run into the end of the range, so the expected value is capped at the
    // maximum.
    QCOMPARE(bar->value(), std::min(2 * step, bar->maximum()));
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(grid->currentRow(), 0);

    // A window wide enough for both columns has nothing to scroll.
    w.window->resize(1600, w.window->height());
    // Some 1387 pixels remain to the right of the grid's left edge (1600 - 213), more than the
    // 1214 of both columns together, so the bar has to go away.
    QTRY_VERIFY(!bar->isVisible());
}

// The rows come from the table that describes the window's controls, so a new button with a menu
// is tested without a change here. Each one gives two rows, for the left and the right mouse
// button.
void TestMainWindow::dropDownsOpenOnClickAndRightClick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<Qt::MouseButton>("mouse");
    for (const ControlSpec& spec : commandSurface()) {
        if (spec.kind != ControlKind::MenuButton)
            continue;
        for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
            QTest::addRow("%s %s", spec.name, mouse == Qt::LeftButton ? "click" : "right click")
                << QString::fromUtf8(spec.name) << QString::fromUtf8(spec.menu) << mouse;
        }
    }
}

void TestMainWindow::dropDownsOpenOnClickAndRightClick()
{
    QFETCH(QString, button);
    QFETCH(QString, menu);
    QFETCH(Qt::MouseButton, mouse);
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    auto* pushButton = w.find<QPushButton>(button);
    QVERIFY(pushButton);
    // The button's parent is the page it sits on. That page has to be the open one, or the button
    // would be hidden and could not be clicked.
    QWidget* page = pushButton->parentWidget();
    w.window->navigationPane()->setCurrentWidget(page);
    QVERIFY(pushButton->isVisible());
    QMenu* dropDown = w.window->menu(menu);
    bool opened = false;
    // Queued first for the same reason as in chooseWhenOpen(): an open menu holds the click that
    // opened it. The flag proves that the menu was seen, since at the end it is closed again
    // either way.
    QTimer::singleShot(0, dropDown, [&] {
        QTRY_VERIFY(dropDown->isVisible());
        opened = true;
        dropDown->close();
    });
    if (mouse == Qt::LeftButton) {
        QTest::mouseClick(pushButton, mouse);
    } else {
        // The window system turns a right press into a context-menu event; QTest's mouse
        // events go straight to the widget, so that part is done here.
        const QPoint centre = pushButton->rect().center();
        QTest::mousePress(pushButton, mouse, {}, centre);
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, pushButton->mapToGlobal(centre));
        QApplication::sendEvent(pushButton, &event);
        QTest::mouseRelease(pushButton, mouse, {}, centre);
    }
    QTRY_VERIFY(opened);
    QVERIFY(!dropDown->isVisible());
}

// Opens a read-only file, checks that the editing controls are off, and then lifts the protection
// with the same button. The button itself has to stay enabled in both states, as it is the way out
// of read-only.
void TestMainWindow::readOnlyGatingAndToggle()
{
    Window w("a 1\n", true);
    auto* toggle = w.find<QPushButton>(u"JvNavPanelButton1"_qs);
    auto* deleteButton = w.find<QPushButton>(u"JvNavPanelButton6"_qs);
    QAction* popupDelete = w.window->menu(u"PopupMenu1"_qs)->findChild<QAction*>(u"Deleteline3"_qs);
    QCOMPARE(toggle->text(), u"Make Writeable?"_qs);
    QVERIFY(toggle->isEnabled());
    // The red caption marks the read-only state and has to go away with it. The accessible name
    // repeats the caption, so a screen reader gets the changed wording too.
    QVERIFY(toggle->styleSheet().contains(u"red"_qs));
    QCOMPARE(toggle->accessibleName(), u"Make Writeable?"_qs);
    QVERIFY(!deleteButton->isEnabled());
    QVERIFY(!popupDelete->isEnabled());
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton3"_qs)->isEnabled());
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton9"_qs)->isEnabled());
    QVERIFY(!w.window->grid()->isEditable());

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(toggle->text(), u"Make ReadOnly?"_qs);
    QVERIFY(!toggle->styleSheet().contains(u"red"_qs));
    QVERIFY(deleteButton->isEnabled());
    QVERIFY(popupDelete->isEnabled());
    QVERIFY(w.window->grid()->isEditable());
    // Asks the platform and not the window, so a button that merely changed its caption would not
    // pass. The text of the file is left as it was, down to its space.
    QVERIFY(!w.platform.isReadOnly(w.platform.hostsFile()));
    QCOMPARE(w.file(), QByteArray("a 1\n"));
}

void TestMainWindow::failedReadOnlyToggleShowsErrorAndQuits()
{
    // The password dialog dismissed: the toggle achieved nothing and says so.
    Window w("a 1\n");
    // From here on the fake platform refuses to change the read-only state. It is set after the
    // window is built, because the fixture itself calls setReadOnly().
    w.platform.failReadOnlyChanges(u"Authentication was dismissed."_qs);
    w.shell.expectMessage(u"ERROR: Cannot make the hosts file "_qs + w.platform.hostsFile() +
                          u" read-only: Authentication was dismissed."_qs);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton1"_qs), Qt::LeftButton);
    // The failed toggle shows its error and asks the program to quit. The file stays writable and
    // its text unchanged.
    QVERIFY(w.session.quitRequested());
    QVERIFY(w.shell.allShown());
    QVERIFY(!w.platform.isReadOnly(w.platform.hostsFile()));
    QCOMPARE(w.file(), QByteArray("a 1\n"));
}

// Looks at the import menu and its button, then sorts the file through the keyboard accelerator.
void TestMainWindow::sortButtonAndImportMenu()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 b.example\n127.0.0.1 A.example\n");
    QMenu* import = w.window->menu(u"PopupImport"_qs);
    QStringList items;
    for (QAction* action : import->actions())
        items << (action->isSeparator() ? u"-"_qs : action->objectName() + u'=' + action->text());
    QCOMPARE(items, (QStringList{u"ReplaceHostsFile1=Replace Hosts File"_qs, u"-"_qs,
                                 u"MergeHostsFile1=Merge Hosts File"_qs, u"-"_qs,
                                 u"AppendHostsFile1=Append Hosts File"_qs}));
    QCOMPARE(w.find<QPushButton>(u"JvNavPanelButton3"_qs)->menu(), import);

    w.window->navigationPane()->setCurrentIndex(1);
    auto* sort = w.find<QPushButton>(u"JvNavPanelButton9"_qs);
    QVERIFY(sort && sort->isVisible() && sort->isEnabled());
    QCOMPARE(sort->text(), u"&Sort File"_qs);
    w.shell.expectAsk(u"Press OK make changes to your Hosts file.\r\n"
                      "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs,
                      true);
    // Accelerators are matched in the active window, so the window must be active before Alt+S is
    // sent.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // The accelerator of "&Sort File"; the button clicks itself a moment later.
    QTest::keyClick(w.window->windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\tA.example\n"
                                      "127.0.0.1\tb.example\n"));
    QCOMPARE(w.window->grid()->model()->rowCount(), 4);
    QVERIFY(w.shell.allShown());
}

void TestMainWindow::doubleClicksCycleTheme()
{
    Window w("a 1\n");
    // A new installation looks like the desktop.
    QCOMPARE(w.window->appliedTheme(), Theme::Standard);
    QTest::mouseDClick(w.window->statusBar(), Qt::LeftButton);
    QCOMPARE(w.window->appliedTheme(), Theme::XPBlue);
    // The choice is saved as soon as the theme changes, not when the window closes.
    QCOMPARE(readBytes(w.session.appFiles().settingsPath()), QByteArray("[Skin]\nTheme=Blue\n"));
    QVERIFY(w.window->navigationPane()->styleSheet().contains(u"#2a58c0"_qs));
    // The window's own background, below the grid.
    const QPoint background(w.window->grid()->geometry().center().x(),
                            w.window->grid()->geometry().bottom() + 8);
    // The strip between grid and status bar is 12 pixels high, so 8 below the grid's last pixel
    // falls inside it. A null child confirms that the point belongs to the window itself and to
    // none of its controls.
    QCOMPARE(w.window->childAt(background), nullptr);
    QTest::mouseDClick(w.window.get(), Qt::LeftButton, {}, background);
    QCOMPARE(w.window->appliedTheme(), Theme::XPOlive);
}

// Samples two pixels in each of the four themes and compares each theme with all the others, six
// pairs in all.
void TestMainWindow::themesDifferAtAGlance()
{
    // What a person sees of each theme: the open page's header and the pane below its buttons.
    Window w("a 1\n");
    QToolBox* pane = w.window->navigationPane();
    QList<std::pair<QColor, QColor>> seen;
    for (int theme = 0; theme < 4; ++theme) {
        const QImage image = pane->grab().toImage();
        // The upper sample is 4 pixels from the top, in the header of the open page; the lower one
        // is at half the pane's height. Both are in the middle of the pane's width.
        const QPoint header(pane->width() / 2, 4);
        const QPoint page(pane->width() / 2, pane->height() / 2);
        seen.append({image.pixelColor(header), image.pixelColor(page)});
        w.window->cycleTheme();
    }
    // The sum of the differences in red, green and blue. A change of 10 in each channel, for
    // example, counts as 30.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    for (qsizetype i = 0; i < seen.size(); ++i) {
        for (qsizetype j = i + 1; j < seen.size(); ++j) {
            // Header and page are added together, so a pair may be close in one as long as the
            // other makes up for it: 10 and 50 pass, 20 and 30 do not.
            const int apart =
                distance(seen[i].first, seen[j].first) + distance(seen[i].second, seen[j].second);
            QVERIFY2(apart >= 60, qPrintable(u"themes %1 and %2: %3"_qs.arg(i).arg(j).arg(apart)));
        }
    }
}

// The person deletes a row while another program has added a line to the file. Choosing to reload
// has to keep the other program's bytes exactly and drop the deletion.
void TestMainWindow::outsideChangeKeptOnReload()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    const QByteArray theirs = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n0.0.0.0 a.example\n";
    // Written after the window has read the file, which is what makes it an outside change.
    writeBytes(w.platform.hostsFile(), theirs);
    // The two questions come in this order: first whether to delete, then, when the save finds a
    // different file, which version should win. The answer false picks reloading.
    w.shell.expectAsk(kDelete, true);
    w.shell.expectAsk(u"The hosts file was changed by another program since Trellowind read "
                      "it.\r\n\r\nOverwrite it with your change (the other program's change is "
                      "lost), or reload it (your change is dropped)?"_qs,
                      false);
    w.window->grid()->selectRow(1);
    w.window->runCommand(CommandId::DeleteLine);
    // Nothing failed: no error box, the program goes on with their file in the table.
    QVERIFY(w.shell.allShown());
    QVERIFY(!w.session.quitRequested());
    QCOMPARE(w.file(), theirs);
    // Three rows are the other program's lines. Two would mean that the table still shows what was
    // read at the start, and fewer that the deletion was kept.
    QCOMPARE(w.window->grid()->model()->rowCount(), 3);
    QCOMPARE(w.shell.caption(), u"3 Lines - Idle"_qs);
}

namespace {

// Shared by the tests below that let another program touch the file. In each of them the answer is
// false, which reloads the file and drops the user's change.
const QString kChangedOnDisk =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it (your "
    "change is dropped)?"_qs;

} // namespace

// The outside change arrives in the middle of a download that is about to replace the file. After
// reloading, the file is the other program's, and the window has to be fully usable again: the
// pages back, the cancel button gone and the working files removed.
void TestMainWindow::outsideChangeDuringDownloadReloaded()
{
    ScriptedHttpServer server;
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    // Points the download source at the local test server. It is written after the window was
    // built, so the address must be read from the settings when the download starts.
    writeBytes(w.session.appFiles().settingsPath(),
               "[Sources]\r\nMVPsHosts=" + server.base() + "\r\n");
    const QString zip = w.dir.filePath(u"list.zip"_qs);
    QVERIFY(writeZip(zip, {{"HOSTS", "0.0.0.0 ads.example\r\n"}}));
    const QByteArray bytes = readBytes(zip);
    HttpScript script;
    // Two pieces give the server a moment between them, in which the hosts file can be changed
    // while the transfer is under way.
    script.chunks = {bytes.left(40), bytes.mid(40)};
    server.setScript("/winhelp2002/hosts.zip", script);
    // A VPN client writes the file while the list arrives.
    const QByteArray theirs = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n";
    // Only the first piece triggers the write, so the file changes once. The callback is set
    // before the menu item is triggered because trigger() returns only when the whole download is
    // over.
    server.onPieceSent = [&](int piece) {
        if (piece == 0)
            writeBytes(w.platform.hostsFile(), theirs);
    };
    w.shell.expectAsk(u"Press OK to download\r\n"_qs + QString::fromLatin1(server.base()) +
                          u"/winhelp2002/hosts.zip\r\nand REPLACE your Hosts file."_qs,
                      true);
    w.shell.expectAsk(kChangedOnDisk, false);
    w.window->menu(u"PopupMvpshosts"_qs)->findChild<QAction*>(u"MenuItem12"_qs)->trigger();
    QVERIFY(w.shell.allShown());
    QVERIFY(!w.session.quitRequested());
    QCOMPARE(w.file(), theirs);
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
    QToolBox* pane = w.window->navigationPane();
    QCOMPARE(pane->count(), 5);
    for (int i = 0; i < pane->count(); ++i)
        QVERIFY(pane->isItemEnabled(i));
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton15"_qs)->isVisibleTo(w.window.get()));
    QVERIFY(w.find<QPushButton>(u"JvNavPanelButton13"_qs)->isEnabled());
    // The archive and the list unpacked from it are removed even though the download was not used
    // in the end.
    for (const QString& name : {u"hosts.zip"_qs, u"HOSTS"_qs})
        QVERIFY2(!QFile::exists(w.session.appFiles().appDir() + name), qPrintable(name));
    // The page headers answer their keys again.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // Starts from the Download page, so that Alt+F has a different page to open. The focus is put
    // in the table because a key press has to work from there, not just from the pane.
    pane->setCurrentIndex(2);
    w.window->grid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(pane->currentWidget()->objectName(), u"JvNavPanelPage1"_qs);
    w.window->grid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(pane->currentWidget()->objectName(), u"JvNavPanelPage5"_qs);
}

// The same conflict while the file is open as text in MemoPad. Reloading drops the typed text, so
// the mode has to end as a whole: editor, pages, menu items and search box all go back to their
// normal state.
void TestMainWindow::outsideChangeInMemoPadReloaded()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    const QByteArray theirs = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n0.0.0.0 a.example\n";
    QToolBox* pane = w.window->navigationPane();
    MemoEditor* editor = w.window->textEditor();
    const auto action = [&w](const char* name) {
        return w.window->findChild<QAction*>(QString::fromLatin1(name));
    };
    action("MenuItem22")->trigger();
    QVERIFY(editor->isVisible());
    // Replaces the text so that there is an unsaved change to lose. Together with the write below,
    // both sides have changed since the file was read.
    editor->setPlainText(u"0.0.0.0 mine.example"_qs);
    writeBytes(w.platform.hostsFile(), theirs);
    w.shell.expectAsk(kChangedOnDisk, false);
    action("SaveHosts1")->trigger();
    QVERIFY(w.shell.allShown());
    QVERIFY(!w.session.quitRequested());
    QCOMPARE(w.file(), theirs);
    // Reloading dropped the editor's text: MemoPad is left, and the table shows their file.
    QCOMPARE(w.session.modes().editorMode(), EditorMode::None);
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->editorText(), QString());
    QCOMPARE(w.window->grid()->model()->rowCount(), 3);
    QCOMPARE(pane->count(), 5);
    QCOMPARE(pane->itemText(3), u"&Tools"_qs);
    QVERIFY(action("MenuItem22")->isEnabled());
    // Saving and leaving MemoPad make sense only inside it, so these two items are off again while
    // the item that opens it is back on.
    QVERIFY(!action("MenuItem24")->isEnabled());
    QVERIFY(!action("MenuItem27")->isEnabled());
    QVERIFY(w.find<QPushButton>(u"JvNavPanelButton16"_qs)->isEnabled());
    QVERIFY(w.find<QPushButton>(u"JvNavPanelButton17"_qs)->isEnabled());
    QVERIFY(w.find<QLineEdit>(u"Edit2"_qs)->isEnabled());
    // Whitelist mode now opens over the table, not over MemoPad.
    action("MenuItem30")->trigger();
    QCOMPARE(w.session.modes().editorMode(), EditorMode::Whitelist);
    QCOMPARE(pane->itemText(0), u"Whitelist Mode"_qs);
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton16"_qs)->isEnabled());
}

void TestMainWindow::deletedFileCreatedAgainOnReload()
{
    // The missing file is created under the name it had.
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    // The path is kept from before the removal and compared with the document's own, so the new
    // file can be checked for appearing under the same name.
    const QString hosts = w.platform.hostsFile();
    QCOMPARE(w.session.document().hostsPath(), hosts);
    QVERIFY(QFile::remove(hosts));
    // A file that has vanished counts as changed by another program. The reload then finds nothing
    // to read, which leads to the second question, whether to create it.
    w.shell.expectAsk(kChangedOnDisk, false);
    w.shell.expectAsk(
        u"HOSTS file does not exist, press OK to create HOSTS file, Cancel to Quit."_qs, true);
    auto* cell = w.editCell(1, 1);
    QVERIFY(cell);
    cell->selectAll();
    QTest::keyClicks(cell, u"tracker.example"_qs);
    QTest::keyClick(cell, Qt::Key_Return);
    // Waits until both questions have been shown, since finishing the cell edit may run on after
    // the key press has returned.
    QTRY_COMPARE(w.shell.pending(), std::size_t(0));
    QVERIFY(w.shell.allShown());
    QVERIFY(!w.session.quitRequested());
    QByteArray stock;
    // The new file holds the stock lines, each ended by a line feed. The host name typed into the
    // cell is not in it, because the edit was dropped with the reload.
    for (const std::string& line : stockHostsLines())
        stock += QByteArray::fromStdString(line) + "\n";
    QCOMPARE(readBytes(w.session.document().hostsPath()), stock);
    QCOMPARE(w.window->grid()->model()->rowCount(), int(stockHostsLines().size()));
}

void TestMainWindow::statusBarIdleAfterTransfer_data()
{
    QTest::addColumn<qint64>("expected"); // the length the answer announced; 0: none
    QTest::addColumn<qint64>("received");
    QTest::newRow("failed before any byte") << qint64(0) << qint64(0);
    QTest::newRow("cancelled, length announced") << qint64(9000) << qint64(4000);
    QTest::newRow("cancelled, no length announced") << qint64(0) << qint64(4000);
}

// Uses the real status bar and shell without a main window, and makes the calls a transfer would
// make. The bar must look busy only while bytes of an unknown total are arriving, and never once
// the idle status is back.
void TestMainWindow::statusBarIdleAfterTransfer()
{
    QFETCH(qint64, expected);
    QFETCH(qint64, received);
    StatusBar bar;
    WidgetShell shell;
    shell.setWindow(nullptr, &bar);
    // A progress bar whose minimum equals its maximum is drawn by Qt as a moving busy indicator.
    const auto busy = [&bar] { return bar.minimum() == bar.maximum(); };
    // As a transfer drives it: begin, some blocks, end; then the idle status.
    shell.setStatusCaption(u"Connecting to Site"_qs);
    shell.setStatusMaximum(expected);
    shell.setStatusPosition(0);
    // Before the first byte the bar must not move, not even when the maximum just set is 0 because
    // no length is known.
    QVERIFY(!busy());
    if (received > 0) {
        shell.setStatusPosition(received);
        // Bytes of an unknown total: moving as busy is the one honest picture.
        QCOMPARE(busy(), expected == 0);
        // With a length of 9000 announced, the 4000 bytes received show up as the bar's value.
        if (expected > 0)
            QCOMPARE(bar.value(), int(received));
    }
    // The end of a transfer sets maximum and position to 0. With the unknown length that is nearly
    // the same as the start, so the bar has to leave the busy state on the position, not just on
    // the maximum.
    shell.setStatusMaximum(0);
    shell.setStatusPosition(0);
    shell.setStatusCaption(u"2 Lines - Idle"_qs);
    QVERIFY(!busy());
    QCOMPARE(bar.value(), bar.minimum());
}

void TestMainWindow::failedSaveShowsErrorAndQuits()
{
    Window w("a 1\nb 2\n");
    const QString hosts = w.platform.hostsFile();
    // A directory now takes the place of the file, under the same name. Writing a file there
    // cannot succeed, whatever rights the account running the tests has.
    QVERIFY(QFile::remove(hosts));
    QVERIFY(QDir().mkpath(hosts));
    w.shell.expectAsk(kDelete, true);
    w.shell.expectMessage(u"ERROR: Cannot create file "_qs + hosts);
    w.window->runCommand(CommandId::DeleteLine);
    QVERIFY(w.session.quitRequested());
    QVERIFY(w.shell.allShown());
    // The failed save left what was in its way alone.
    QVERIFY(QFileInfo(hosts).isDir());
}

// Guards the loading of very long files. The time is reported and not checked, and it covers the
// whole fixture: writing the file, building the window and waiting until it is exposed.
void TestMainWindow::largeFileLoads()
{
    QByteArray hosts;
    for (int i = 0; i < 200000; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".example\n";
    QElapsedTimer timer;
    timer.start();
    Window w(hosts);
    qInfo("200,000 rows shown with their idle status in %lld ms", timer.elapsed());
    QCOMPARE(w.window->grid()->model()->rowCount(), 200000);
    QCOMPARE(w.shell.caption(), u"200000 Lines - Idle"_qs);
    w.window->grid()->scrollToBottom();
    // The last row has the same height as the first one in layout(), so the fixed height holds
    // over the whole table.
    QCOMPARE(w.window->grid()->rowHeight(199999), 18);
}

// Built by hand because the fixture always uses the normal scale. The objects are declared in the
// same order as in Window, for the same reasons of lifetime.
void TestMainWindow::largeFontsLayout()
{
    QTemporaryDir dir;
    FakePlatform platform(dir.path());
    writeBytes(platform.hostsFile(), "a 1\n");
    ScriptedShell shell;
    EditorSession session(platform, shell);
    MainWindow window(session, nullptr, MainWindow::Options{120.0});
    window.formCreate();
    QVERIFY(window.screenScale().largeFonts);
    // 659 x 0.8 = 527 wide, the pane 162: the grid starts at 172 and is round(527 x 0.7) - 6
    // = 363 wide, and the window is fitted to it.
    QCOMPARE(window.grid()->geometry().left(), 172);
    QCOMPARE(window.grid()->width(), 363);
    // 172 + 363 = 535: the window ends where the grid ends.
    QCOMPARE(window.width(), 535);
    QCOMPARE(window.grid()->height(), window.height() - window.statusBar()->height() - 48);
    // The normal sizes times 0.8, rounded: 18 gives 14.4, so 14, and the status bar's 24 gives
    // 19.2, so 19.
    QCOMPARE(window.grid()->rowHeight(0), 14);
    QCOMPARE(window.statusBar()->height(), 19);
}

// Types a new line into the entry box and adds it to the table. A click offers an address to start
// from, but must not overwrite what has been typed.
void TestMainWindow::addLineFromEntryBox()
{
    Window w("0.0.0.0 localhost\n");
    w.window->navigationPane()->setCurrentIndex(1);
    auto* entry = w.find<QLineEdit>(u"Edit1"_qs);
    QVERIFY(entry && entry->isVisible());
    // The focus arriving by keyboard leaves the box alone; a click pre-fills it.
    entry->setFocus(Qt::TabFocusReason);
    QCOMPARE(entry->text(), QString());
    QTest::mouseClick(entry, Qt::LeftButton);
    QCOMPARE(entry->text(), u"0.0.0.0  "_qs);
    // The cursor has to be at the end, since the host name typed next is meant to follow the
    // address.
    QCOMPARE(entry->cursorPosition(), entry->text().size());
    QTest::keyClicks(entry, u"ads.example"_qs);
    QTest::mouseClick(entry, Qt::LeftButton); // five characters or more: left alone
    QCOMPARE(entry->text(), u"0.0.0.0  ads.example"_qs);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton7"_qs), Qt::LeftButton);
    // The two spaces after the address count as one separator and are saved as a tab. The line
    // goes to the end of the file, and its row becomes the current one.
    QCOMPARE(w.file(), QByteArray("0.0.0.0\tlocalhost\n0.0.0.0\tads.example\n"));
    QCOMPARE(entry->text(), QString());
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
    QCOMPARE(w.window->grid()->currentRow(), 1);
}

void TestMainWindow::toggleCommentFromButtonAndPopup()
{
    Window w("127.0.0.1 localhost\n127.0.0.1 ads.example\n");
    w.window->grid()->selectRow(1);
    w.window->menu(u"PopupMenu1"_qs)->findChild<QAction*>(u"ToggleComment1"_qs)->trigger();
    // The mark goes directly in front of the address, with no space, and becomes part of the
    // Address column. Saving also turns the separators of both rows into tabs.
    QCOMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n#127.0.0.1\tads.example\n"));
    QCOMPARE(w.window->grid()->model()->index(1, 0).data().toString(), u"#127.0.0.1"_qs);
    w.window->navigationPane()->setCurrentIndex(1);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton8"_qs), Qt::LeftButton);
    QCOMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n127.0.0.1\tads.example\n"));
    // The row stays current after both toggles. Without that the second command would have worked
    // on another row, and the mark would still be in the file.
    QCOMPARE(w.window->grid()->currentRow(), 1);
}

// Searches forwards and backwards from the current row, so each step depends on where the one
// before it stopped.
void TestMainWindow::searchWrapsAndFocusesBox()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 ADS.example\n");
    w.window->navigationPane()->setCurrentIndex(3);
    auto* box = w.find<QLineEdit>(u"Edit2"_qs);
    auto* forward = w.find<QPushButton>(u"JvXPButton2"_qs);
    auto* backward = w.find<QPushButton>(u"JvXPButton1"_qs);
    QVERIFY(box && forward && backward && forward->isVisible());
    // The lower-case text finds "ADS.example" in row 2, so case does not matter.
    box->setText(u"ads"_qs);
    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(w.window->grid()->currentRow(), 2);
    // From the last row ">>" wraps to row 0, which it does not test, and finds nothing.
    box->setText(u"localhost"_qs);
    w.shell.expectMessage(u"Search String Not Found"_qs);
    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(w.window->grid()->currentRow(), 0);
    QTRY_VERIFY(box->hasFocus());
    // Also found in spite of its capitals. The search begins at row 0, where the failed one ended,
    // and going back from there means starting again at the bottom.
    box->setText(u"A.EX"_qs);
    QTest::mouseClick(backward, Qt::LeftButton); // wraps to row 2, finds row 1
    QCOMPARE(w.window->grid()->currentRow(), 1);
    QVERIFY(w.shell.allShown());
}

// Lists the controls that change the file and those that do not, and checks both lists through a
// full round: read-only, writable and read-only again. The way back matters, as a control left
// enabled would offer to change a protected file.
void TestMainWindow::everyEditingCommandFollowsReadOnly()
{
    Window w("127.0.0.1 localhost\n", true);
    const QStringList gatedButtons = {
        u"JvNavPanelButton2"_qs,  u"HistoryButton"_qs,      u"JvNavPanelButton3"_qs,
        u"JvNavPanelButton6"_qs,  u"JvNavPanelButton7"_qs,  u"JvNavPanelButton8"_qs,
        u"JvNavPanelButton9"_qs,  u"JvNavPanelButton10"_qs, u"JvNavPanelButton13"_qs,
        u"JvNavPanelButton14"_qs, u"JvNavPanelButton17"_qs};
    const QStringList freeButtons = {u"JvNavPanelButton1"_qs, u"JvNavPanelButton11"_qs,
                                     u"JvNavPanelButton12"_qs, u"JvXPButton1"_qs,
                                     u"JvXPButton2"_qs};
    QMenu* popup = w.window->menu(u"PopupMenu1"_qs);
    const QStringList gatedItems = {u"Deleteline3"_qs, u"DeleteLineAddtoWhitelist2"_qs,
                                    u"ToggleComment1"_qs};
    // Each message is the name of the control, so a failure tells which one is wrong. The checks
    // return from the lambda and not from the test, but a failed one still marks the test as
    // failed.
    const auto check = [&](bool readOnly) {
        for (const QString& name : gatedButtons)
            QVERIFY2(w.find<QPushButton>(name)->isEnabled() == !readOnly, qPrintable(name));
        for (const QString& name : freeButtons)
            QVERIFY2(w.find<QPushButton>(name)->isEnabled(), qPrintable(name));
        for (const QString& name : gatedItems)
            QVERIFY2(popup->findChild<QAction*>(name)->isEnabled() == !readOnly, qPrintable(name));
        QVERIFY(popup->findChild<QAction*>(u"CopyLinetoClipboard1"_qs)->isEnabled());
        QVERIFY(w.find<QLineEdit>(u"Edit2"_qs)->isEnabled());
        QCOMPARE(w.window->grid()->isEditable(), !readOnly);
    };
    check(true);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton1"_qs), Qt::LeftButton);
    check(false);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton1"_qs), Qt::LeftButton);
    check(true);
    QVERIFY(w.platform.isReadOnly(w.platform.hostsFile()));
}

void TestMainWindow::menusHoldTheirItems()
{
    Window w("127.0.0.1 localhost\n");
    // Turns a menu into a list of strings that can be compared in one go: "-" for a separator, and
    // " (off)" after the text of a disabled item.
    const auto items = [&](const QString& menu) {
        QStringList out;
        for (QAction* action : w.window->menu(menu)->actions())
            out << (action->isSeparator()
                        ? u"-"_qs
                        : action->text() + (action->isEnabled() ? u""_qs : u" (off)"_qs));
        return out;
    };
    QCOMPARE(items(u"PopupDelete"_qs), (QStringList{u"Deleteline"_qs, u"Delete/Add to Whitelist"_qs,
                                                    u"-"_qs, u"Remove All Blocking Entries"_qs}));
    QCOMPARE(items(u"popuprecovery"_qs),
             (QStringList{u"Create Backup"_qs, u"Restore Backup (off)"_qs}));
    QCOMPARE(items(u"popupClipboard"_qs),
             (QStringList{u"Copy Hosts File"_qs, u"Copy Domain Name"_qs}));
    QCOMPARE(items(u"PopupMenu1"_qs),
             (QStringList{u"Delete line"_qs, u"Delete Line/Add into Whitelist"_qs, u"-"_qs,
                          u"Toggle Comment"_qs, u"-"_qs, u"Copy Domain to Clipboard"_qs}));
    QCOMPARE(items(u"PopupWhitelist"_qs),
             (QStringList{u"Remove Whitelist Items"_qs, u"Add in Whitelist Items"_qs, u"-"_qs,
                          u"View/Edit Whitelist"_qs, u"-"_qs, u"Save and Exit Whitelist (off)"_qs,
                          u"Exit Whitelist (off)"_qs}));
    QCOMPARE(items(u"PopupMemopad"_qs),
             (QStringList{u"Open in MemoPad"_qs, u"-"_qs, u"Save... (off)"_qs, u"-"_qs,
                          u"Exit Memopad (off)"_qs}));
    QCOMPARE(items(u"MenuItem24"_qs), (QStringList{u"Save Hosts"_qs, u"Save as..."_qs, u"-"_qs,
                                                   u"Save Hosts - Exit Memopad"_qs}));
    // Restoring is off as long as there is no backup. Creating one has to switch it on at once, in
    // the same window.
    w.shell.expectMessage(u"Backup Successfully Created"_qs);
    w.window->menu(u"popuprecovery"_qs)->findChild<QAction*>(u"CreateBackup1"_qs)->trigger();
    QCOMPARE(items(u"popuprecovery"_qs), (QStringList{u"Create Backup"_qs, u"Restore Backup"_qs}));
    QVERIFY(w.shell.allShown());
}

void TestMainWindow::clipboardKeepsText()
{
    WidgetShell shell;
    // The text goes in as UTF-8 bytes, where the two bytes c3 bc are one letter. It has to come
    // out as that letter, and with its CR LF line ends kept.
    shell.setClipboardText("127.0.0.1 localhost\r\nm\xc3\xbcnchen.example\r\n");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"127.0.0.1 localhost\r\nmünchen.example\r\n"_qs);
}

void TestMainWindow::helpPageAndDnsCheck()
{
    Window w("127.0.0.1 localhost\n");
    w.window->navigationPane()->setCurrentIndex(4);
    // No help file beside the program: its button stays hidden.
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton19"_qs)->isVisible());
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton20"_qs), Qt::LeftButton);
    QTest::mouseClick(w.find<QPushButton>(u"JvNavPanelButton21"_qs), Qt::LeftButton);
    w.window->menu(u"PopupFerronel"_qs)->findChild<QAction*>(u"MenuItem33"_qs)->trigger();
    // Two buttons and one menu item make three pages opened. They are recorded by the scripted
    // shell, so no browser is started.
    QCOMPARE(w.shell.opened.size(), 3);
    QCOMPARE(w.shell.opened.front(), u"https://trellowind.org/"_qs);
    QCOMPARE(w.find<QPushButton>(u"JvNavPanelButton22"_qs)->menu(),
             w.window->menu(u"PopupFerronel"_qs));

    w.window->navigationPane()->setCurrentIndex(3);
    auto* dns = w.find<QPushButton>(u"JvNavPanelButton18"_qs);
    QVERIFY(dns->isVisible());
    // The answer comes from the fake platform, so the result does not depend on the services of
    // the machine that runs the test.
    w.platform.setResolverCacheRunning(true);
    w.shell.expectMessage(u"DNS Service IS running"_qs);
    QTest::mouseClick(dns, Qt::LeftButton);
    QVERIFY(w.shell.allShown());
}

// Runs a whole download and looks at the window from inside it. While pieces arrive, just the
// Download page may be there, with its cancel button; afterwards everything is back in the same
// order.
void TestMainWindow::downloadHidesPagesAndBringsThemBack()
{
    ScriptedHttpServer server;
    Window w("127.0.0.1 localhost\n");
    writeBytes(w.session.appFiles().settingsPath(),
               "[Sources]\r\nMVPsHosts=" + server.base() + "\r\n");
    const QString zip = w.dir.filePath(u"list.zip"_qs);
    QVERIFY(writeZip(zip, {{"HOSTS", "0.0.0.0 ads.example\r\n"}}));
    HttpScript script;
    const QByteArray bytes = readBytes(zip);
    script.chunks = {bytes.left(40), bytes.mid(40)};
    // The pause between the pieces keeps the transfer going long enough for the window to be
    // looked at on the way.
    script.delayMs = 50;
    server.setScript("/winhelp2002/hosts.zip", script);
    QToolBox* pane = w.window->navigationPane();
    const auto pageTitles = [pane] {
        QStringList titles;
        for (int i = 0; i < pane->count(); ++i)
            titles << pane->itemText(i);
        return titles;
    };
    const QStringList all = pageTitles();
    QCOMPARE(all.size(), 5);
    QStringList during;
    bool cancelShown = false;
    // Called by the server for each piece. The values of the last piece remain, and they are read
    // after trigger() has returned.
    server.onPieceSent = [&](int) {
        during = pageTitles();
        cancelShown = w.find<QPushButton>(u"JvNavPanelButton15"_qs)->isVisibleTo(w.window.get());
    };
    QMenu* menu = w.window->menu(u"PopupMvpshosts"_qs);
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? u"-"_qs : action->text());
    QCOMPARE(items, (QStringList{u"Check For Update"_qs, u"Merge File"_qs, u"Replace"_qs,
                                 u"Replace and Sort"_qs, u"-"_qs, u"Visit MVPs Hosts"_qs}));
    w.shell.expectAsk(u"Press OK to download\r\n"_qs + QString::fromLatin1(server.base()) +
                          u"/winhelp2002/hosts.zip\r\nand REPLACE your Hosts file."_qs,
                      true);
    menu->findChild<QAction*>(u"MenuItem12"_qs)->trigger();
    QCOMPARE(during, QStringList{u"&Download"_qs});
    QVERIFY(cancelShown);
    QCOMPARE(pageTitles(), all);
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton15"_qs)->isVisibleTo(w.window.get()));
    // The line end has become a plain line feed, but the space between address and host is still
    // there. A downloaded list is not put through the tab-separated form that editing the table
    // produces.
    QCOMPARE(w.file(), QByteArray("0.0.0.0 ads.example\n"));
    QVERIFY(w.shell.allShown());
}

// The stops are listed in the order Tab has to reach them. A control missing from the list, or one
// in another place, fails the comparison.
void TestMainWindow::tabWalksThePageThenTheTable_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("File Handling")
        << 0
        << QStringList{u"JvNavPanelButton1"_qs, u"JvNavPanelButton2"_qs, u"HistoryButton"_qs,
                       u"JvNavPanelButton3"_qs, u"JvNavPanelButton12"_qs};
    QTest::newRow("Editing") << 1 << QStringList{u"JvNavPanelButton6"_qs,
                                                 u"JvNavPanelButton7"_qs,
                                                 u"Edit1"_qs,
                                                 u"JvNavPanelButton8"_qs,
                                                 u"JvNavPanelButton9"_qs,
                                                 u"JvNavPanelButton10"_qs,
                                                 u"JvNavPanelButton11"_qs};
    QTest::newRow("Download") << 2
                              << QStringList{u"JvNavPanelButton13"_qs, u"JvNavPanelButton14"_qs,
                                             u"ListsButton"_qs};
    QTest::newRow("Tools") << 3 << QStringList{u"JvNavPanelButton16"_qs, u"JvNavPanelButton17"_qs,
                                               u"JvNavPanelButton18"_qs, u"Edit2"_qs,
                                               u"JvXPButton1"_qs,        u"JvXPButton2"_qs,
                                               u"FilterBox"_qs};
    QTest::newRow("Help") << 4
                          << QStringList{u"JvNavPanelButton20"_qs, u"JvNavPanelButton21"_qs,
                                         u"JvNavPanelButton22"_qs};
}

void TestMainWindow::tabWalksThePageThenTheTable()
{
    QFETCH(int, page);
    QFETCH(QStringList, stops);
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.window->navigationPane()->setCurrentIndex(page);
    w.window->grid()->setFocus();
    // From the table, Tab walks the open page top to bottom and comes back to the table.
    QStringList walked;
    // One press more than there are stops: the last one has to lead back to the table, SG. The key
    // goes to whichever control has the focus at that moment, as it would for a person.
    for (qsizetype i = 0; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, stops + QStringList{u"SG"_qs});
}

// Checks what a screen reader is told about each entry of the command table. Menu items are looked
// up through the menu that holds them, the other controls through their own accessible interface.
void TestMainWindow::everyControlHasAnAccessibleName()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    // The & that marks an accelerator is not part of the spoken name: "&Sort File" becomes "Sort
    // File".
    const auto plain = [](const char* caption) { return QString::fromUtf8(caption).remove(u'&'); };
    for (const ControlSpec& spec : commandSurface()) {
        const QString name = QString::fromUtf8(spec.name);
        // A name given for accessibility comes first; without one, the caption has to do.
        const QString expected =
            spec.accessibleName ? QString::fromUtf8(spec.accessibleName) : plain(spec.caption);
        if (spec.kind == ControlKind::MenuItem || spec.kind == ControlKind::SubMenu) {
            // A menu item is read out as its menu shows it.
            QAction* action = w.window->findChild<QAction*>(name);
            QVERIFY2(action, qPrintable(name));
            QMenu* owner = nullptr;
            // The action does not say here which menu shows it, so the menus are searched for the
            // one that lists it.
            for (QMenu* m : w.window->findChildren<QMenu*>()) {
                if (m->actions().contains(action))
                    owner = m;
            }
            QVERIFY2(owner, qPrintable(name));
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(owner);
            QVERIFY(menu);
            QStringList names;
            for (int i = 0; i < menu->childCount(); ++i)
                names << menu->child(i)->text(QAccessible::Name);
            QVERIFY2(names.contains(expected), qPrintable(name + u": "_qs + names.join(u", "_qs)));
            QVERIFY2(!owner->accessibleName().isEmpty(), qPrintable(owner->objectName()));
            continue;
        }
        if (spec.kind == ControlKind::Separator || spec.kind == ControlKind::Menu)
            continue;
        QWidget* widget = w.window->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), expected);
        QVERIFY2(!expected.isEmpty(), qPrintable(name));
    }
    // Controls that are checked by name in addition to the command table. For them any name will
    // do, as long as it is not empty.
    for (const char* other : {"SG", "pb", "JvMemo1", "NP"}) {
        QWidget* widget = w.window->findChild<QWidget*>(QString::fromLatin1(other));
        QVERIFY2(widget, other);
        QVERIFY2(!QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty(),
                 other);
    }
}

void TestMainWindow::windowIsAWindowToAccessibility()
{
    // A screen reader says the title of a window when it opens; a "filler" it passes over.
    Window w("127.0.0.1 localhost\n");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), w.window->windowTitle());
    QVERIFY(window->text(QAccessible::Name).startsWith(u"Trellowind"_qs));
    // Its controls are still found inside it.
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(w.window->navigationPane());
    // indexOfChild() gives -1 for something that is not a child. The next check looks at the same
    // link from the other side, since a reader may walk the tree in either direction.
    QCOMPARE(window->indexOfChild(pane) >= 0, true);
    QCOMPARE(pane->parent(), window);
}

void TestMainWindow::everyButtonAndMenuItemHasAnIcon()
{
    // Arrows are the captions of the search buttons; everything else has a picture, from the
    // desktop's icon theme or bundled.
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    for (const ControlSpec& spec : commandSurface()) {
        const QString name = QString::fromUtf8(spec.name);
        if (spec.kind == ControlKind::Button || spec.kind == ControlKind::MenuButton) {
            auto* button = w.find<QPushButton>(name);
            QVERIFY2(button && !button->icon().isNull(), qPrintable(name));
            // An icon can be set and still have no picture to give, so a pixmap is asked for as
            // well, here at 22 pixels and for menu items at 16.
            QVERIFY2(!button->icon().pixmap(22).isNull(), qPrintable(name));
        } else if (spec.kind == ControlKind::MenuItem || spec.kind == ControlKind::SubMenu) {
            auto* action = w.window->findChild<QAction*>(name);
            QVERIFY2(action && !action->icon().pixmap(16).isNull(), qPrintable(name));
        }
    }
}

void TestMainWindow::paneControlsShareTheWindowFont()
{
    // One size of text down the pane, whichever rule last touched a button, in every theme.
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    for (int theme = 0; theme < 4; ++theme) {
        QStringList sizes;
        // Takes in the controls of the pages that are closed too, since a style rule can reach
        // them just the same.
        for (QWidget* control : w.window->navigationPane()->findChildren<QWidget*>()) {
            if (!qobject_cast<QPushButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
                !qobject_cast<QLabel*>(control))
                continue;
            // QFontInfo tells the size really in use, so a font set in points and one set in
            // pixels can be compared.
            sizes << control->objectName() + u'=' +
                         QString::number(QFontInfo(control->font()).pixelSize());
        }
        // The "=" belongs to the comparison: with "=13" expected, a control at 113 does not pass
        // by accident.
        const QString expected = u"="_qs + QString::number(QFontInfo(w.window->font()).pixelSize());
        for (const QString& size : sizes)
            QVERIFY2(size.endsWith(expected), qPrintable(sizes.join(u", "_qs)));
        w.window->cycleTheme();
    }
}

// Measures on a picture of the pane where each icon really begins. Icons have empty margins of
// different widths, so the margin is measured separately and taken off before the positions are
// compared.
void TestMainWindow::paneIconsStandInOneColumn()
{
    // The icons of plain buttons and of buttons with a drop-down menu start at one x, as drawn.
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    QToolBox* pane = w.window->navigationPane();
    const auto differs = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) >
               60;
    };
    // The first column in `area` of `image` that holds a pixel unlike `background`.
    const auto firstInk = [&differs](const QImage& image, const QRect& area,
                                     const QColor& background) {
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (differs(image.pixelColor(x, y), background))
                    return x;
            }
        }
        return -1;
    };
    QStringList plain;
    QStringList dropDown;
    for (const ControlSpec& spec : commandSurface()) {
        if (spec.kind != ControlKind::Button && spec.kind != ControlKind::MenuButton)
            continue;
        auto* button = w.find<QPushButton>(QString::fromUtf8(spec.name));
        // The page has to be open, because a closed one is not drawn in the picture.
        pane->setCurrentWidget(button->parentWidget());
        if (!button->isVisible())
            continue; // shown only where the system has a help file
        const QImage image = pane->grab().toImage();
        const QRect area(button->mapTo(pane, QPoint(0, 0)), button->size());
        // Taken one pixel inside the left edge at half height, where neither icon nor caption is
        // expected.
        const QColor background = image.pixelColor(area.left() + 1, area.center().y());
        // Where the picture itself starts inside its square, drawn on the same background.
        QImage icon(button->iconSize(), QImage::Format_ARGB32);
        icon.fill(background);
        {
            QPainter painter(&icon);
            painter.drawPixmap(0, 0, button->icon().pixmap(button->iconSize()));
        }
        // The width of the empty margin inside the icon's own square.
        const int inside = firstInk(icon, icon.rect(), background);
        // The top and bottom two rows are left out, so that the button's outline is not taken for
        // the icon.
        const int ink = firstInk(image, area.adjusted(0, 2, 0, -2), background);
        QVERIFY2(inside >= 0 && ink >= 0, spec.name);
        // With a button starting at 10, its first drawn pixel at 21 and an icon margin of 3, the
        // icon's square stands at 21 - 3 - 10 = 8.
        const QString at =
            QString::fromUtf8(spec.name) + u'@' + QString::number(ink - inside - area.left());
        (spec.kind == ControlKind::Button ? plain : dropDown) << at;
    }
    // Makes sure there was something to compare. If the loop had skipped nearly every button, the
    // checks below would pass without saying much.
    QVERIFY(plain.size() >= 8 && dropDown.size() >= 8);
    const QString column = plain.first().section(u'@', 1);
    QVERIFY2(column.toInt() >= 3, qPrintable(column)); // clear of the hover outline
    for (const QString& at : plain + dropDown)
        QVERIFY2(at.endsWith(u'@' + column),
                 qPrintable(plain.join(u' ') + u" | "_qs + dropDown.join(u' ')));
}

void TestMainWindow::pageHeadersKeepTheirFont_data()
{
    QTest::addColumn<QString>("state"); // one that takes pages away and brings them back
    QTest::newRow("MemoPad") << u"MemoPad"_qs;
    QTest::newRow("Whitelist") << u"Whitelist"_qs;
    QTest::newRow("transfer") << u"transfer"_qs;
}

// Each state takes the pane down to one page and then restores all five, which gives the returning
// pages new places in the tool box. Every theme is tried after that, since a change of theme
// styles the headers again.
void TestMainWindow::pageHeadersKeepTheirFont()
{
    // Headers of pages that were taken away and brought back look like the others, in every
    // theme after that.
    QFETCH(QString, state);
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    QToolBox* pane = w.window->navigationPane();
    const auto trigger = [&w](const QString& item) {
        w.window->findChild<QAction*>(item)->trigger();
    };
    if (state == u"MemoPad"_qs)
        trigger(u"MenuItem22"_qs);
    else if (state == u"Whitelist"_qs)
        trigger(u"MenuItem30"_qs);
    else
        w.session.controls().downloadPagesOff();
    QCOMPARE(pane->count(), 1);
    if (state == u"MemoPad"_qs)
        trigger(u"MenuItem27"_qs);
    else if (state == u"Whitelist"_qs)
        trigger(u"MenuItem32"_qs);
    else
        w.session.controls().downloadPagesOn();
    QCOMPARE(pane->count(), 5);
    const QFontInfo expected(w.window->font());
    // Four steps go once around the themes and end at the one the window started with.
    for (int theme = 0; theme < 4; ++theme) {
        w.window->cycleTheme();
        QStringList headers;
        for (QAbstractButton* header :
             pane->findChildren<QAbstractButton*>(u"qt_toolbox_toolboxbutton"_qs)) {
            if (!header->isVisible())
                continue;
            const QFontInfo seen(header->font());
            headers << header->text() + u'=' + seen.family() + u' ' +
                           QString::number(seen.pixelSize());
        }
        // Five visible headers, one for each page. Hidden ones are skipped above so that they do
        // not add to this count.
        QCOMPARE(headers.size(), 5);
        const QString font = expected.family() + u' ' + QString::number(expected.pixelSize());
        for (const QString& header : std::as_const(headers))
            QVERIFY2(header.endsWith(u'=' + font), qPrintable(headers.join(u", "_qs)));
    }
}

// The usable controls are listed in the order of the command table, because the test collects them
// in that order and compares the lists as they are. A new control needs an entry here at the
// matching place.
void TestMainWindow::surfaceInEachState_data()
{
    QTest::addColumn<QString>("state");
    // The pages in the pane; the pages looked into; the controls on those that must be usable
    // (shown and enabled), every other one of them must not be.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("usable");
    const QStringList allPages = {u"JvNavPanelPage1"_qs, u"JvNavPanelPage2"_qs,
                                  u"JvNavPanelPage3"_qs, u"JvNavPanelPage5"_qs,
                                  u"JvNavPanelPage4"_qs};
    QTest::newRow("start-up") << u"start-up"_qs << allPages << allPages
                              << QStringList{u"JvNavPanelButton1"_qs,
                                             u"JvNavPanelButton2"_qs,
                                             u"HistoryButton"_qs,
                                             u"JvNavPanelButton3"_qs,
                                             u"JvNavPanelButton12"_qs,
                                             u"JvNavPanelButton6"_qs,
                                             u"JvNavPanelButton7"_qs,
                                             u"Edit1"_qs,
                                             u"JvNavPanelButton8"_qs,
                                             u"JvNavPanelButton9"_qs,
                                             u"JvNavPanelButton10"_qs,
                                             u"JvNavPanelButton11"_qs,
                                             u"JvNavPanelButton13"_qs,
                                             u"JvNavPanelButton14"_qs,
                                             u"ListsButton"_qs,
                                             u"Label2"_qs,
                                             u"JvNavPanelButton16"_qs,
                                             u"JvNavPanelButton17"_qs,
                                             u"JvNavPanelButton18"_qs,
                                             u"Label1"_qs,
                                             u"Edit2"_qs,
                                             u"JvXPButton1"_qs,
                                             u"JvXPButton2"_qs,
                                             u"FilterLabel"_qs,
                                             u"FilterBox"_qs,
                                             u"JvNavPanelButton20"_qs,
                                             u"JvNavPanelButton21"_qs,
                                             u"JvNavPanelButton22"_qs};
    // Tools and Help are in the pane but not looked into here. What remains on the other three
    // pages either lifts the protection or leaves the file alone.
    QTest::newRow("read-only")
        << u"read-only"_qs << allPages
        << QStringList{u"JvNavPanelPage1"_qs, u"JvNavPanelPage2"_qs, u"JvNavPanelPage3"_qs}
        << QStringList{u"JvNavPanelButton1"_qs,  u"JvNavPanelButton12"_qs, u"Edit1"_qs,
                       u"JvNavPanelButton11"_qs, u"ListsButton"_qs,        u"Label2"_qs};
    QTest::newRow("MemoPad") << u"MemoPad"_qs << QStringList{u"JvNavPanelPage5"_qs}
                             << QStringList{u"JvNavPanelPage5"_qs}
                             << QStringList{u"JvNavPanelButton16"_qs, u"JvNavPanelButton18"_qs,
                                            u"Label1"_qs, u"FilterLabel"_qs};
    QTest::newRow("Whitelist") << u"Whitelist"_qs << QStringList{u"JvNavPanelPage5"_qs}
                               << QStringList{u"JvNavPanelPage5"_qs}
                               << QStringList{u"JvNavPanelButton17"_qs, u"JvNavPanelButton18"_qs,
                                              u"Label1"_qs, u"FilterLabel"_qs};
    QTest::newRow("transfer") << u"transfer"_qs << QStringList{u"JvNavPanelPage3"_qs}
                              << QStringList{u"JvNavPanelPage3"_qs}
                              << QStringList{u"JvNavPanelButton15"_qs, u"Label2"_qs};
}

// Puts the window into one state and checks it in two ways: each control against the rule the
// session holds for it, and the controls on the checked pages against the written list. The second
// check would notice a rule that is itself wrong.
void TestMainWindow::surfaceInEachState()
{
    QFETCH(QString, state);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, usable);
    const bool readOnly = state == u"read-only"_qs;
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n", readOnly);
    if (state == u"MemoPad"_qs)
        w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem22"_qs)->trigger();
    if (state == u"Whitelist"_qs)
        w.window->menu(u"PopupWhitelist"_qs)->findChild<QAction*>(u"MenuItem30"_qs)->trigger();
    if (state == u"transfer"_qs) {
        // As the download driver leaves it while the bytes arrive (a real transfer is driven
        // in downloadHidesPagesAndBringsThemBack).
        w.session.controls().downloadPagesOff();
        w.session.controls().downloadMenusOff();
    }
    QToolBox* pane = w.window->navigationPane();
    QStringList shownPages;
    for (int i = 0; i < pane->count(); ++i)
        shownPages << pane->widget(i)->objectName();
    QCOMPARE(shownPages, pages);

    // Every control the window has shows what the rules say, and the pages shown hold
    // exactly the usable controls.
    QStringList usableSeen;
    for (const ControlSpec& spec : commandSurface()) {
        const QString name = QString::fromUtf8(spec.name);
        // What the session says about the control. The widgets are expected to follow it, not to
        // decide for themselves.
        const ControlState rule = w.session.controls().state(spec.id);
        if (spec.kind == ControlKind::MenuItem || spec.kind == ControlKind::SubMenu ||
            spec.kind == ControlKind::Separator) {
            QAction* action = w.window->findChild<QAction*>(name);
            QVERIFY2(action, qPrintable(name));
            QCOMPARE(action->isVisible(), rule.visible);
            QCOMPARE(action->isEnabled(), rule.enabled);
            if (!action->isSeparator())
                QCOMPARE(action->text(), rule.caption);
            continue;
        }
        if (spec.kind == ControlKind::Menu || spec.kind == ControlKind::Page)
            continue;
        auto* widget = w.window->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QWidget* page = w.window->findChild<QWidget*>(QString::fromUtf8(spec.parent));
        // isHidden() looks at the control alone, so one on a closed page still counts as shown.
        // isEnabledTo(page) likewise leaves out whether the page itself is enabled.
        QCOMPARE(!widget->isHidden(), rule.visible);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->isEnabledTo(page), rule.enabled);
            QCOMPARE(button->text(), rule.caption);
        }
        // A page that was taken out of the pane gives the index -1, and its controls cannot be
        // reached whatever their own state is.
        const bool onShownPage =
            pane->indexOf(page) >= 0 && pane->isItemEnabled(pane->indexOf(page));
        if (checked.contains(page->objectName()) && onShownPage && !widget->isHidden() &&
            widget->isEnabledTo(page))
            usableSeen << name;
    }
    QCOMPARE(usableSeen, usable);
}

void TestMainWindow::acceleratorsOpenPages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Alt+E") << 0 << int(Qt::Key_E) << u"JvNavPanelPage2"_qs;
    QTest::newRow("Alt+D") << 0 << int(Qt::Key_D) << u"JvNavPanelPage3"_qs;
    QTest::newRow("Alt+T") << 0 << int(Qt::Key_T) << u"JvNavPanelPage5"_qs;
    QTest::newRow("Alt+H") << 0 << int(Qt::Key_H) << u"JvNavPanelPage4"_qs;
    // Starts from page 4, because File Handling is the page that is open at first and opening it
    // would prove nothing.
    QTest::newRow("Alt+F") << 4 << int(Qt::Key_F) << u"JvNavPanelPage1"_qs;
}

void TestMainWindow::acceleratorsOpenPages()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(QString, opened);
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QToolBox* pane = w.window->navigationPane();
    pane->setCurrentIndex(from);
    w.window->grid()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(pane->currentWidget()->objectName(), opened);
}

// Accelerators can stand for a page header or for a button on the open page. The test presses them
// on different pages, and shows that on the open page the button comes first.
void TestMainWindow::acceleratorsRunCommands()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QToolBox* pane = w.window->navigationPane();
    // Opens the page, chooses row 1 and puts the focus in the table, in this order, so that the
    // focus is there when the key is sent. The row matters for the command that toggles a comment.
    const auto press = [&](int page, Qt::Key key) {
        pane->setCurrentIndex(page);
        w.window->grid()->selectRow(1);
        w.window->grid()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    };
    // Each runs its command as a click would: the confirmation shows, declined here.
    w.shell.expectAsk(u"Press OK to Restore Microsofts original Hosts File"_qs, false);
    press(0, Qt::Key_R);
    // A button pressed through its accelerator clicks a moment later, so the test waits for the
    // question before it goes on. Otherwise the next page change could come first.
    QTRY_COMPARE(w.shell.pending(), std::size_t(0));
    w.shell.expectAsk(u"Press OK make changes to your Hosts file.\r\n*Note* - Sort will "
                      "alphabetize your HOSTS file and remove #statements."_qs,
                      false);
    press(1, Qt::Key_S);
    QTRY_COMPARE(w.shell.pending(), std::size_t(0));
    // On the Editing page Alt+T is the page's own "&Toggle Comment", not the "&Tools" page.
    press(1, Qt::Key_T);
    QTRY_COMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\tads.example\n"));
    QCOMPARE(pane->currentWidget()->objectName(), u"JvNavPanelPage2"_qs);
    // While Editing is open, the header of Tools gives up its &, so that Alt+T has one meaning
    // there and not two.
    QCOMPARE(pane->itemText(3), u"Tools"_qs);
    // Elsewhere Alt+T opens the Tools page, whose header shows its accelerator again.
    press(0, Qt::Key_T);
    QTRY_COMPARE(pane->currentWidget()->objectName(), u"JvNavPanelPage5"_qs);
    QCOMPARE(pane->itemText(3), u"&Tools"_qs);
    press(4, Qt::Key_O);
    QTRY_COMPARE(w.shell.opened.size(), 1);
    QCOMPARE(w.shell.opened.front(), u"https://trellowind.org/"_qs);
    press(4, Qt::Key_M);
    QTRY_COMPARE(w.shell.opened.size(), 2);
}

// Opens the text editor in the grid's place, changes the text and leaves without saving. Nothing
// of the change may remain, neither in the file nor in the editor or the table.
void TestMainWindow::memoPadOverTheGrid()
{
    Window w("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    QToolBox* pane = w.window->navigationPane();
    MemoEditor* editor = w.window->textEditor();
    w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem22"_qs)->trigger();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->geometry(), w.window->grid()->geometry());
    // The last line has no line feed behind it in the editor, although the file does.
    QCOMPARE(editor->editorText(), u"127.0.0.1 localhost\n0.0.0.0 a.example"_qs);
    QCOMPARE(pane->count(), 1);
    QCOMPARE(pane->itemText(0), u"MemoPad Mode"_qs);
    QVERIFY(!w.find<QLineEdit>(u"Edit2"_qs)->isEnabled());
    QVERIFY(!w.find<QPushButton>(u"JvXPButton1"_qs)->isEnabled());
    QVERIFY(!w.find<QPushButton>(u"JvXPButton2"_qs)->isEnabled());
    QVERIFY(!w.find<QPushButton>(u"JvNavPanelButton17"_qs)->isEnabled());
    // The editor follows the window as the grid does.
    w.window->resize(w.window->width() + 40, w.window->height() + 30);
    QTRY_COMPARE(editor->geometry(), w.window->grid()->geometry());
    editor->setPlainText(u"0.0.0.0 localhost"_qs); // edited, not saved
    w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem27"_qs)->trigger();
    QVERIFY(!editor->isVisible());
    // The editor is emptied when it is left, so the dropped text cannot turn up the next time it
    // opens.
    QCOMPARE(editor->editorText(), QString());
    QCOMPARE(pane->count(), 5);
    QCOMPARE(pane->itemText(3), u"&Tools"_qs);
    // Still with spaces: leaving without saving does not write the table either.
    QCOMPARE(w.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example\n"));
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
}

// Texts that lose something easily on the way through an editor: bytes that are not valid UTF-8,
// special spaces, a byte-order mark, a separator that an editor could take for a new line, and CR
// LF line ends.
void TestMainWindow::memoPadSavesTheSameBytes_data()
{
    QTest::addColumn<QByteArray>("hosts");
    // 0xA0 is a no-break space in Latin-1; a text editor's plain text would make it a space.
    QTest::newRow("Latin-1 no-break space")
        << QByteArray("127.0.0.1 localhost\r\n# caf\xe9\xa0list\r\n");
    // The literal is split before the b on purpose. In one piece, the compiler would read "\xa0b"
    // as a single, longer hexadecimal escape. The line separator case below is split for the same
    // reason.
    QTest::newRow("UTF-8 no-break space") << QByteArray("127.0.0.1 localhost\r\n# a\xc2\xa0"
                                                        "b\r\n");
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf# list\r\n0.0.0.0 a.example\r\n");
    QTest::newRow("line separator inside a line") << QByteArray("# a\xe2\x80\xa8"
                                                                "b\r\n");
    QByteArray many = "127.0.0.1 localhost\r\n";
    for (int i = 0; i < 300; ++i)
        many += "0.0.0.0 h" + QByteArray::number(i) + ".example\r\n";
    QTest::newRow("several hundred lines") << many;
}

// Opens and saves without a change in between. Unlike a save from the table, which rewrites
// separators as tabs, this has to give back each byte as it was.
void TestMainWindow::memoPadSavesTheSameBytes()
{
    QFETCH(QByteArray, hosts);
    Window w(hosts);
    w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem22"_qs)->trigger();
    w.shell.expectMessage(u"File saved"_qs);
    w.window->menu(u"MenuItem24"_qs)->findChild<QAction*>(u"SaveHosts1"_qs)->trigger();
    QCOMPARE(w.file(), hosts);
}

void TestMainWindow::memoPadWithAMillionLines()
{
    // One line here and 1,000,000 from the loop make the 1,000,001 in the report.
    QByteArray hosts = "127.0.0.1 localhost\r\n";
    for (int i = 0; i < 1000000; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".tracker-example.com\r\n";
    Window w(hosts);
    QElapsedTimer timer;
    timer.start();
    w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem22"_qs)->trigger();
    // Lets the pending layout and painting run, so that they count towards the time for opening.
    QApplication::processEvents();
    // restart() returns the time so far and starts again at zero, so the second figure covers the
    // saving alone.
    const qint64 opened = timer.restart();
    w.window->menu(u"MenuItem24"_qs)->findChild<QAction*>(u"SaveHosts1"_qs)->trigger();
    const qint64 saved = timer.elapsed();
    qInfo("MemoPad with 1,000,001 lines: opened in %lld ms, Save Hosts in %lld ms", opened, saved);
    QCOMPARE(w.file(), hosts);
    // Generous for a loaded CI machine; the figures above are what counts.
    QVERIFY(opened < 15000);
    QVERIFY(saved < 5000);
}

// Supplies main() with a QApplication, which widgets need, and runs the slots of the class. The
// generated moc code is included after it because a class with Q_OBJECT declared in a .cpp file
// has no header from which that code could be built.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
