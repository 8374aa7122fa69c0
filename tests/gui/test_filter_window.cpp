// The filter box, selecting many rows, and the line commands on them, in the real window.
#include "app/EntryBox.h"
#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "session/EditorSession.h"
#include "session/TableDocument.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The text "ads" is in table rows 1, 3 and 5, counted from 0, and once in capitals. With that
// filter on, shown rows 0, 1 and 2 are therefore not table rows 0, 1 and 2, and a command that
// mixed up the two numberings would change the wrong lines. Spaces separate the fields here while
// a saved table has tabs, so any save shows in the bytes.
const QByteArray kHosts = "127.0.0.1 localhost\n"
                          "0.0.0.0 ads.example\n"
                          "0.0.0.0 b.example\n"
                          "0.0.0.0 tracker.ADS.example\n"
                          "0.0.0.0 c.example\n"
                          "0.0.0.0 more-ads.example\n";

// The order of the members matters: each is built from those above it, and they are destroyed in
// reverse. The window goes first, then the spy, and the session before the shell and platform it
// was given.
struct Window
{
    explicit Window(const QByteArray& hosts = kHosts)
        : platform(dir.path()), session(platform, shell),
          writes(&session.document(), &TableDocument::hostsFileReplaced)
    {
        // Written before the window exists, so that the start already finds these lines.
        writeBytes(platform.hostsFile(), hosts);
        window = std::make_unique<MainWindow>(session, nullptr, MainWindow::Options{96.0});
        window->formCreate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->navigationPane()->setCurrentIndex(3); // Tools
    }
    // Read from disk at each call, so a comparison sees what was really saved and not what the
    // table holds in memory.
    QByteArray file() const { return readBytes(platform.hostsFile()); }
    QLineEdit* filter() const { return window->findChild<QLineEdit*>(u"FilterBox"_qs); }
    HostGrid* grid() const { return window->grid(); }
    // Column 1 of the model the grid shows, top to bottom, so filtered-out rows are absent and the
    // order is tested too. With no rows the result is an empty string, which the "nothing matches"
    // case expects.
    QString shownHosts() const
    {
        QStringList hosts;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            hosts << grid()->model()->index(row, 1).data().toString();
        return hosts.join(u',');
    }
    QString caption() const { return window->statusBar()->caption(); }
    // Finds the action by its object name and triggers it without opening the menu. The check for
    // an enabled action comes first, because `trigger()` does nothing on one that was explicitly
    // disabled.
    void runFromPopup(const char* item)
    {
        QMenu* popup = window->menu(u"PopupMenu1"_qs);
        QAction* action = popup->findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY(action && action->isEnabled());
        action->trigger();
    }

    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    // Counts from before the window is made. A test that expects exactly one write thus also shows
    // that starting the window and typing a filter wrote nothing.
    QSignalSpy writes;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Each test builds its own `Window` with its own temporary directory, so no test depends on the
// lines or the filter another one left behind.
class TestFilterWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterBoxIsNamedForEveryone();
    void typingNarrowsTheTable_data();
    void typingNarrowsTheTable();
    void escapeShowsEveryRow();
    void selectAllThenDeleteAsksOnceWritesOnce();
    void selectedRowsTakeEachCommand_data();
    void selectedRowsTakeEachCommand();
    void oneSelectedRowKeepsTheOldQuestion();
    void cellEditThroughFilterLandsInItsRow();
    void filterIsAppliedAgainAfterACommand();
    void modelStaysConsistentWhileFiltered();
};

void TestFilterWindow::filterBoxIsNamedForEveryone()
{
    Window w;
    QVERIFY(w.filter());
    QCOMPARE(w.filter()->accessibleName(), u"Filter lines"_qs);
    QVERIFY(!w.filter()->toolTip().isEmpty());
}

void TestFilterWindow::typingNarrowsTheTable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("caption");
    QTest::newRow("case ignored") << u"ADS"_qs
                                  << u"ads.example,tracker.ADS.example,more-ads.example"_qs
                                  << u"3 of 6 Lines"_qs;
    // "127" is in no host name, so this row is found only if the filter looks at the address as
    // well.
    QTest::newRow("address column") << u"127"_qs << u"localhost"_qs << u"1 of 6 Lines"_qs;
    QTest::newRow("nothing matches") << u"nowhere"_qs << QString() << u"0 of 6 Lines"_qs;
}

// The byte comparison catches even a save without a change, since that would turn the spaces of
// `kHosts` into tabs. The spy's count of 0 says the same from the document's side.
void TestFilterWindow::typingNarrowsTheTable()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, caption);
    Window w;
    const QByteArray before = w.file();
    QTest::keyClicks(w.filter(), typed);
    QCOMPARE(w.shownHosts(), shown);
    QCOMPARE(w.caption(), caption);
    QCOMPARE(w.file(), before); // the filter never writes
    QCOMPARE(w.writes.size(), 0);
}

void TestFilterWindow::escapeShowsEveryRow()
{
    Window w;
    QTest::keyClicks(w.filter(), u"ads"_qs);
    QCOMPARE(w.grid()->model()->rowCount(), 3);
    w.filter()->setFocus();
    QTest::keyClick(w.filter(), Qt::Key_Escape);
    QCOMPARE(w.filter()->text(), QString());
    QCOMPARE(w.grid()->model()->rowCount(), 6);
    QCOMPARE(w.shell.caption(), u"6 Lines - Idle"_qs); // through the shell, as every idle status

    // An emptied box does the same.
    QTest::keyClicks(w.filter(), u"b."_qs);
    // Only b.example holds "b.". The first Backspace leaves "b", which is still a filter; the
    // second empties the box and brings back all six rows.
    QCOMPARE(w.grid()->model()->rowCount(), 1);
    QTest::keyClick(w.filter(), Qt::Key_Backspace);
    QTest::keyClick(w.filter(), Qt::Key_Backspace);
    QCOMPARE(w.grid()->model()->rowCount(), 6);
}

void TestFilterWindow::selectAllThenDeleteAsksOnceWritesOnce()
{
    Window w;
    QTest::keyClicks(w.filter(), u"ads"_qs);
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_A, Qt::ControlModifier);
    // These are shown row numbers. In the table they are rows 1, 3 and 5, which the command has to
    // work out before it deletes.
    QCOMPARE(w.grid()->selectedRowNumbers(), (std::vector<int>{0, 1, 2}));
    // The answer has to be in place before the key is pressed, as the question comes up while the
    // command runs. True stands for OK.
    w.shell.expectAsk(u"Press OK to Delete the 3 selected lines."_qs, true);
    // The Delete key on the table runs "Delete line".
    QTest::keyClick(w.grid(), Qt::Key_Delete);
    QVERIFY(w.shell.allShown());
    // Three lines go in a single write, not one write for each line.
    QCOMPARE(w.writes.size(), 1);
    QCOMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb.example\n"
                                  "0.0.0.0\tc.example\n"));
    // The filter still stands over the new table.
    QCOMPARE(w.filter()->text(), u"ads"_qs);
    // The three lines left are localhost, b.example and c.example. None holds "ads", so the table
    // is empty while the caption still counts 3 in all.
    QCOMPARE(w.grid()->model()->rowCount(), 0);
    QCOMPARE(w.caption(), u"0 of 3 Lines"_qs);
}

// An empty `ask` means the command runs without a question. In both cases the tracker line, shown
// between the two selected ones, must come through unchanged.
void TestFilterWindow::selectedRowsTakeEachCommand_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::newRow("Toggle Comment")
        << QByteArray("ToggleComment1") << QString()
        << QByteArray("127.0.0.1\tlocalhost\n#0.0.0.0\tads.example\n0.0.0.0\tb.example\n"
                      "0.0.0.0\ttracker.ADS.example\n0.0.0.0\tc.example\n"
                      "#0.0.0.0\tmore-ads.example\n")
        << QByteArray();
    QTest::newRow("Delete Line/Add into Whitelist")
        << QByteArray("DeleteLineAddtoWhitelist2")
        << u"Press OK to Delete 2 lines and Add them to Whitelist"_qs
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb.example\n"
                      "0.0.0.0\ttracker.ADS.example\n0.0.0.0\tc.example\n")
        << QByteArray("ads.example\nmore-ads.example\n");
}

void TestFilterWindow::selectedRowsTakeEachCommand()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, ask);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, whitelist);
    Window w;
    QTest::keyClicks(w.filter(), u"ads"_qs);
    // The first and the last shown row, with Ctrl and the mouse.
    HostGrid* grid = w.grid();
    // `visualRect` answers in the viewport's coordinates, which is why the clicks below go to the
    // viewport and not to the grid.
    const auto centre = [grid](int row) {
        return grid->visualRect(grid->model()->index(row, 1)).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(0));
    // Ctrl adds shown row 2 without taking in row 1, as Shift would. The selection is then table
    // rows 1 and 5, with row 3 left out.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2));
    QCOMPARE(grid->selectedRowNumbers(), (std::vector<int>{0, 2}));
    if (!ask.isEmpty())
        w.shell.expectAsk(ask, true);
    w.runFromPopup(item.constData());
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.writes.size(), 1);
    QCOMPARE(w.file(), file);
    QCOMPARE(readBytes(w.platform.dataDir() + u"whitelist.txt"_qs), whitelist);
}

// One line is asked about without a count, unlike the "3 selected lines" above. The test clicks no
// row: the command must take the one shown row, which is row 0 in the grid but row 3 in the table.
void TestFilterWindow::oneSelectedRowKeepsTheOldQuestion()
{
    Window w;
    QTest::keyClicks(w.filter(), u"tracker"_qs);
    w.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    w.runFromPopup("Deleteline3");
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.writes.size(), 1);
    QCOMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tads.example\n"
                                  "0.0.0.0\tb.example\n0.0.0.0\tc.example\n"
                                  "0.0.0.0\tmore-ads.example\n"));
}

void TestFilterWindow::cellEditThroughFilterLandsInItsRow()
{
    Window w;
    QTest::keyClicks(w.filter(), u"c.ex"_qs);
    QCOMPARE(w.shownHosts(), u"c.example"_qs);
    HostGrid* grid = w.grid();
    const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
    // The single click selects the cell first, as a person's would, and the double click then
    // opens the editor, which is looked up as a child of the grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor && QTest::qWaitFor([editor] { return editor->hasFocus(); }));
    // Selects the old name so that the typed text replaces it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, u"edited.example"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    // Keeps the event loop running until the file matches or the time is up, so the write need not
    // be finished when the key press returns.
    QTRY_COMPARE(w.file(), QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tads.example\n"
                                      "0.0.0.0\tb.example\n0.0.0.0\ttracker.ADS.example\n"
                                      "0.0.0.0\tedited.example\n"
                                      "0.0.0.0\tmore-ads.example\n"));
    // The edited row stays in sight until the filter runs again.
    QCOMPARE(w.shownHosts(), u"edited.example"_qs);
    // "edited.example" no longer holds "c.ex", yet the count stays at 1, because an edit in a cell
    // does not run the filter again.
    QCOMPARE(w.caption(), u"1 of 6 Lines"_qs);
}

void TestFilterWindow::filterIsAppliedAgainAfterACommand()
{
    Window w;
    QTest::keyClicks(w.filter(), u"example"_qs);
    // All but localhost hold "example", hence 5 of 6. The added line makes it 6 of 7.
    QCOMPARE(w.grid()->model()->rowCount(), 5);
    // Add Line appends a row that holds the text: the filter shows it.
    auto* entry = w.window->findChild<QLineEdit*>(u"Edit1"_qs);
    entry->setText(u"0.0.0.0 new.example"_qs);
    w.window->runCommand(CommandId::AddLine);
    QCOMPARE(w.grid()->model()->rowCount(), 6);
    QCOMPARE(w.caption(), u"6 of 7 Lines"_qs);
    // The current row is a shown row number as well: the new line is row 5 here and row 6 in the
    // table.
    QCOMPARE(w.grid()->model()->index(w.grid()->currentRow(), 1).data().toString(),
             u"new.example"_qs);
}

void TestFilterWindow::modelStaysConsistentWhileFiltered()
{
    Window w;
    // Attached before the first key, so that it checks the model at every signal the filter and
    // the deletion send. In this mode a broken rule is reported as a failure of the test.
    QAbstractItemModelTester tester(w.grid()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::keyClicks(w.filter(), u"ads"_qs);
    // Shown row 1 is the tracker line, with a row on either side of it, so the removal happens in
    // the middle of the filtered rows.
    w.grid()->selectRow(1);
    w.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    w.runFromPopup("Deleteline3");
    QCOMPARE(w.shownHosts(), u"ads.example,more-ads.example"_qs);
    // Deleting the current row must leave another one current, or the next line command would have
    // no row to work on.
    QVERIFY(w.grid()->currentIndex().isValid());
    w.filter()->clear();
    QCOMPARE(w.grid()->model()->rowCount(), 5);
}

QTEST_MAIN(TestFilterWindow)
#include "test_filter_window.moc"
