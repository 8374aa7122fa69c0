/*
 * Drives the real main window and its Manage Lists dialog with simulated clicks, keys and
 * commands, then checks what the screen shows against what reached the disk. Each test builds its
 * own Window, which writes a hosts file and perhaps a lists.ini to a temporary directory before
 * the main window starts. Messages and questions go to a ScriptedShell, so a test registers the
 * expected text before the action that raises it and asks allShown() afterwards. Tests that
 * download start a ScriptedHttpServer first and build the lists' addresses from its base. Modal
 * dialogs and running updates block the test's own code, so work inside them is done from a timer
 * or a server callback.
 */
#include "app/ListEditDialog.h"
#include "app/MainWindow.h"
#include "app/ManageListsDialog.h"
#include "lists/ListSettings.h"
#include "session/EditorSession.h"
#include "support/FakePlatform.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Fixed in UTC, so the moment is the same on every machine; the table shows local time, and
// dialogRows() converts it likewise before comparing.
const QDateTime kUpdated(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);

BlockList list(const QString& name, bool enabled, const QString& result, qint64 entries,
               const QDateTime& updated = kUpdated)
{
    return {name,    u"https://lists.example/"_qs + name.toLower() + u".txt"_qs,
            enabled, result,
            entries, result.isEmpty() ? QDateTime() : updated,
            {},      {}};
}

// The real window over a hosts file and a lists.ini in a temporary directory.
struct Window
{
    // The order matters: the hosts file is written before it is made read-only, and both files are
    // in place before formCreate(), so the window starts from them as it would from a person's own
    // files.
    explicit Window(const std::vector<BlockList>& lists, bool readOnly = false,
                    const QByteArray& hosts = "127.0.0.1 localhost\n0.0.0.0 mine.example\n")
        : platform(dir.path()), session(platform, shell)
    {
        writeBytes(platform.hostsFile(), hosts);
        QVERIFY(platform.setReadOnly(platform.hostsFile(), readOnly).ok());
        // With no lists, lists.ini is not written at all, rather than written empty.
        // noListsSpeaksOfTheWindowsControls() relies on the file being absent.
        if (!lists.empty())
            QVERIFY(saveLists(lists, listsPath()).ok());
        // The kept copies of lists go under the same temporary directory, so no test finds a copy
        // left by another.
        session.subscriptions().setCacheDirectory(dir.path() + u"/cache"_qs);
        window = std::make_unique<MainWindow>(session, nullptr, MainWindow::Options{96.0});
        window->formCreate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QString listsPath() const { return platform.dataDir() + u"lists.ini"_qs; }
    // Reads lists.ini again at each call, so a check on it proves that a change was saved and not
    // merely shown. A file that fails to load gives an empty vector, so check the size before
    // indexing where that could happen.
    std::vector<BlockList> stored() const
    {
        auto lists = loadLists(listsPath());
        return lists ? *lists : std::vector<BlockList>{};
    }
    QByteArray file() const { return readBytes(platform.hostsFile()); }
    // The "Lists..." drop-down as it shows when opened: each item's text, " [disabled]" when
    // disabled.
    QStringList dropDown() const
    {
        // popup() returns at once, where exec() would wait for a choice, so the actions can be
        // read while the menu is open.
        QMenu* menu = window->menu(u"PopupLists"_qs);
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->isSeparator()
                          ? u"-"_qs
                          : action->text() + (action->isEnabled() ? u""_qs : u" [disabled]"_qs));
        menu->hide();
        return items;
    }
    ManageListsDialog* openDialog() const
    {
        // Goes through the command, as the menu item would. Gives null if there is no dialog or it
        // does not appear in time, so callers check the result before they use inDialog().
        window->runCommand(CommandId::ManageLists);
        ManageListsDialog* dialog = window->listsDialog();
        return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }
    // Finds a control by object name and type, and gives null if either differs. Call openDialog()
    // first: listsDialog() is dereferenced unchecked.
    template <typename T> T* inDialog(const QString& name) const
    {
        return window->listsDialog()->findChild<T*>(name);
    }

    // The order of these members is needed: the platform is built on the directory's path and the
    // session on the platform and shell. Destruction runs backwards, so the window goes first and
    // the directory, with its files, last.
    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    std::unique_ptr<MainWindow> window;
};

// Flattens the table to one string a row, so that a whole table compares at once and a failure
// prints readably. Column 0 has its check state shown as [x] or [ ]; the others give their text,
// so an empty cell leaves two separators with nothing between. Each cell must have an item, since
// item() is null for a cell without one.
QStringList rowTexts(const QTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells{table->item(row, 0)->checkState() == Qt::Checked ? u"[x]"_qs : u"[ ]"_qs};
        for (int column = 1; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells.join(u" | "_qs);
    }
    return rows;
}

// Runs `act` on the Add/Edit dialog once it is open.
void whenEditDialogOpens(std::function<void(ListEditDialog*)> act)
{
    // Must be called before the click or key that opens the dialog: that call does not return
    // until the modal dialog closes, and the timer fires inside the dialog's own event loop. For
    // the same reason `act` may capture the test's locals by reference, and the test can read them
    // straight after the click.
    QTimer::singleShot(0, [act] {
        ListEditDialog* dialog = nullptr;
        // Retries while events run, until the active modal widget is a ListEditDialog; any other
        // modal widget casts to null and the wait goes on.
        QTRY_VERIFY((dialog = qobject_cast<ListEditDialog*>(QApplication::activeModalWidget())));
        act(dialog);
        // A check that failed inside `act` left it open: the test goes on rather than hangs.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Replaces both texts and clicks OK. If the dialog refuses them it stays open, so this can be
// called again on the same dialog, as addWithABadAddressKeepsTheDialogOpen() does.
void fillAndOk(ListEditDialog* dialog, const QString& name, const QString& address)
{
    dialog->findChild<QLineEdit*>(u"ListNameEdit"_qs)->setText(name);
    dialog->findChild<QLineEdit*>(u"ListAddressEdit"_qs)->setText(address);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot's _data() partner first to
// get its rows. The tests share no window or files, but a default locale set by one stays in force
// for those after it, so a test that compares numbers or dates sets its own.
class TestListsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropDownItems_data();
    void dropDownItems();
    void dropDownMadeAfreshEachTime();
    void dialogRows();
    void addWithABadAddressKeepsTheDialogOpen();
    void editChangesNameAndAddress();
    void toggleOnCallsThrough();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void readOnlyLocksOnlyTheUpdates();
    void transferLocksTheDialog();
    void tabWalksTheDialog();
    void twentyListsFitTheTable();
    void dialogFollowsTheWindowsThemeAndFont();
    void updateNowUpdatesTheCounts_data();
    void updateNowUpdatesTheCounts();
    void oneListOnlyFromItsItem_data();
    void oneListOnlyFromItsItem();
    void cancelDownloadStopsTheUpdate();
    void dialogOffersCancelWhileUpdating_data();
    void dialogOffersCancelWhileUpdating();
    void noListsSpeaksOfTheWindowsControls();
    void whyShowsLinesListsAndWhitelist();
};

void TestListsWindow::dropDownItems_data()
{
    QTest::addColumn<std::vector<BlockList>>("lists");
    QTest::addColumn<QStringList>("items");
    // These three entries come before the lists in the menu, so the first list is at index 3.
    // Other tests use mid(3) or value(3) for that reason.
    const QStringList fixed = {u"Update All Lists"_qs, u"Manage Lists..."_qs, u"-"_qs};
    QTest::newRow("none") << std::vector<BlockList>{}
                          << fixed + QStringList{u"No lists yet [disabled]"_qs};
    QTest::newRow("on, updated") << std::vector<BlockList>{list(u"Ads"_qs, true, u"OK"_qs, 1234)}
                                 << fixed + QStringList{u"Ads (1234 entries, OK)"_qs};
    // A count of 1 takes the singular "entry".
    QTest::newRow("one entry, not modified")
        << std::vector<BlockList>{list(u"Tiny"_qs, true, u"Not modified"_qs, 1)}
        << fixed + QStringList{u"Tiny (1 entry, Not modified)"_qs};
    // A list that is off shows neither its count nor its result, though both are stored, and
    // cannot be picked.
    QTest::newRow("off") << std::vector<BlockList>{list(u"Ads"_qs, false, u"OK"_qs, 1234)}
                         << fixed + QStringList{u"Ads (off) [disabled]"_qs};
    QTest::newRow("never updated") << std::vector<BlockList>{list(u"New"_qs, true, {}, -1)}
                                   << fixed + QStringList{u"New (never updated)"_qs};
    // A failure is cut to "failed" in the menu, without its reason. The count of 77 still shows
    // because a copy was kept; the next row has -1, so "no copy" stands in its place.
    QTest::newRow("failed, copy kept")
        << std::vector<BlockList>{list(u"Gone"_qs, true,
                                       u"Failed: the server answered 404 (kept the copy of "
                                       u"01/12/2026 10:30)"_qs,
                                       77)}
        << fixed + QStringList{u"Gone (77 entries, failed)"_qs};
    QTest::newRow("failed, never a copy")
        << std::vector<BlockList>{list(u"Down"_qs, true, u"Failed: Connection refused (no copy)"_qs,
                                       -1)}
        << fixed + QStringList{u"Down (no copy, failed)"_qs};
    // Zed stays ahead of Alpha: the menu keeps the stored order and does not sort.
    QTest::newRow("in the person's order")
        << std::vector<BlockList>{list(u"Zed"_qs, true, u"OK"_qs, 5),
                                  list(u"Alpha"_qs, false, {}, -1)}
        << fixed + QStringList{u"Zed (5 entries, OK)"_qs, u"Alpha (off) [disabled]"_qs};
}

void TestListsWindow::dropDownItems()
{
    QFETCH(std::vector<BlockList>, lists);
    QFETCH(QStringList, items);
    // The C locale writes 1234 without a group separator. It is set before the window is built
    // because setDefault() affects only QLocale objects made afterwards.
    QLocale::setDefault(QLocale::c());
    Window w(lists);
    QCOMPARE(w.dropDown(), items);
}

void TestListsWindow::dropDownMadeAfreshEachTime()
{
    QLocale::setDefault(QLocale::c());
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)});
    // The three fixed entries and one list.
    QCOMPARE(w.dropDown().size(), 4);
    // Saved straight to the file, without telling the window, so the new items can appear only if
    // the menu takes its lists from lists.ini again.
    QVERIFY(saveLists({list(u"Ads"_qs, false, u"OK"_qs, 10), list(u"More"_qs, true, {}, -1)},
                      w.listsPath())
                .ok());
    QCOMPARE(w.dropDown().mid(3),
             (QStringList{u"Ads (off) [disabled]"_qs, u"More (never updated)"_qs}));
    // The items' object names count from 1 in list order, so "More" is ListItem2.
    // oneListOnlyFromItsItem() finds its item by that name.
    QVERIFY(w.window->menu(u"PopupLists"_qs)->findChild<QAction*>(u"ListItem2"_qs));
}

void TestListsWindow::dialogRows()
{
    QLocale::setDefault(QLocale::c());
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 1234), list(u"Off"_qs, false, u"OK"_qs, 5),
              list(u"New"_qs, true, {}, -1)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"Manage Lists"_qs);
    // Formatted through the same locale and local time zone as the dialog is expected to use, so
    // the test holds wherever it runs.
    const QString updated = QLocale().toString(kUpdated.toLocalTime(), QLocale::ShortFormat);
    // For the list never updated, the -1 is not shown: count and time are both blank, and the
    // result column says "never updated".
    QCOMPARE(rowTexts(dialog->table()),
             (QStringList{
                 u"[x] | Ads | https://lists.example/ads.txt | 1234 | "_qs + updated + u" | OK"_qs,
                 u"[ ] | Off | https://lists.example/off.txt | 5 | "_qs + updated + u" | OK"_qs,
                 u"[x] | New | https://lists.example/new.txt |  |  | never updated"_qs}));
    // Nothing selected: Edit and Remove wait for a row; Update Now takes every list.
    QVERIFY(!w.inDialog<QPushButton>(u"EditListButton"_qs)->isEnabled());
    QVERIFY(!w.inDialog<QPushButton>(u"RemoveListButton"_qs)->isEnabled());
    QVERIFY(w.inDialog<QPushButton>(u"UpdateListsButton"_qs)->isEnabled());
    dialog->table()->selectRow(1);
    QVERIFY(w.inDialog<QPushButton>(u"EditListButton"_qs)->isEnabled());
    QVERIFY(w.inDialog<QPushButton>(u"RemoveListButton"_qs)->isEnabled());
    // Escape closes it; it opens again with the same table.
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // The same pointer comes back, so closing hides the dialog and does not destroy it. Pointers
    // to its controls stay good over a close and reopen.
    QCOMPARE(w.openDialog(), dialog);
    QCOMPARE(dialog->table()->rowCount(), 3);
}

void TestListsWindow::addWithABadAddressKeepsTheDialogOpen()
{
    Window w({});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    bool openAfterError = false;
    QString error;
    // Runs during the click on Add below. It notes what it saw in locals, which the test checks
    // once the click has returned.
    whenEditDialogOpens([&](ListEditDialog* edit) {
        QCOMPARE(edit->findChild<QLineEdit*>(u"ListAddressEdit"_qs)->placeholderText(),
                 u"https://"_qs);
        fillAndOk(edit, u"Ads"_qs, u"ftp://lists.example/ads.txt"_qs);
        // Read between the two attempts: the second fillAndOk() closes the dialog, so afterwards
        // it would be too late to tell that the first had left it open.
        openAfterError = edit->isVisible();
        error = edit->errorText();
        // The address box has the focus to be mended; OK again with a good one closes it.
        QCOMPARE(edit->focusWidget(), edit->findChild<QLineEdit*>(u"ListAddressEdit"_qs));
        fillAndOk(edit, u"Ads"_qs, u"lists.example/ads.txt"_qs);
    });
    QTest::mouseClick(w.inDialog<QPushButton>(u"AddListButton"_qs), Qt::LeftButton);
    QVERIFY(openAfterError);
    QCOMPARE(error, u"The list's address must start with https:// or http://: "
                    u"ftp://lists.example/ads.txt"_qs);
    const auto stored = w.stored();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored[0].address, u"https://lists.example/ads.txt"_qs);
    QCOMPARE(dialog->table()->rowCount(), 1);

    // A name already used is the name's fault, and Cancel adds nothing.
    whenEditDialogOpens([&](ListEditDialog* edit) {
        // "ADS" clashes with the stored "Ads", so names are compared without regard to case. The
        // message quotes the name as typed.
        fillAndOk(edit, u"ADS"_qs, u"https://other.example/x"_qs);
        error = edit->errorText();
        QCOMPARE(edit->focusWidget(), edit->findChild<QLineEdit*>(u"ListNameEdit"_qs));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QTest::mouseClick(w.inDialog<QPushButton>(u"AddListButton"_qs), Qt::LeftButton);
    QCOMPARE(error, u"There is already a list named ADS"_qs);
    QCOMPARE(w.stored().size(), std::size_t(1));
}

void TestListsWindow::editChangesNameAndAddress()
{
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    dialog->table()->setFocus();
    dialog->table()->selectRow(0);
    QString shownName, shownAddress;
    // The boxes are read before fillAndOk() overwrites them, to check that the dialog opens filled
    // with the list's present values.
    whenEditDialogOpens([&](ListEditDialog* edit) {
        shownName = edit->findChild<QLineEdit*>(u"ListNameEdit"_qs)->text();
        shownAddress = edit->findChild<QLineEdit*>(u"ListAddressEdit"_qs)->text();
        fillAndOk(edit, u"Adverts"_qs, u"https://other.example/ads.txt"_qs);
    });
    // Enter on the table edits the selected list.
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    QCOMPARE(shownName, u"Ads"_qs);
    QCOMPARE(shownAddress, u"https://lists.example/ads.txt"_qs);
    QCOMPARE(w.stored()[0].name, u"Adverts"_qs);
    QCOMPARE(dialog->table()->item(0, ManageListsDialog::AddressColumn)->text(),
             u"https://other.example/ads.txt"_qs);
    // The selection follows the list through its new name.
    QCOMPARE(dialog->table()->selectionModel()->selectedRows().value(0).row(), 0);
}

void TestListsWindow::toggleOnCallsThrough()
{
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10), list(u"More"_qs, false, u"OK"_qs, 3)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    QTableWidget* table = dialog->table();
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the table. The point is half the cell's height plus 2 in from the left: a cell 24 high
    // starting at 0 is clicked at x = 14.
    const auto clickOn = [table](int row) {
        const QRect cell = table->visualItemRect(table->item(row, ManageListsDialog::OnColumn));
        // The check box sits at the left of its cell.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + cell.height() / 2 + 2, cell.center().y()));
    };
    clickOn(0);
    // The tick is saved at once; the dialog has no OK to wait for.
    QCOMPARE(w.stored()[0].enabled, false);
    clickOn(1);
    QCOMPARE(w.stored()[1].enabled, true);
    QCOMPARE(rowTexts(table).value(0).left(3), u"[ ]"_qs);
    // The drop-down shows the change while the dialog is still open.
    QCOMPARE(w.dropDown().mid(3).value(0), u"Ads (off) [disabled]"_qs);
}

void TestListsWindow::removeAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Cancel keeps it") << false << false;
    QTest::newRow("OK removes it") << true << false;
    QTest::newRow("Delete key, OK") << true << true;
}

void TestListsWindow::removeAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(bool, byKey);
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10), list(u"More"_qs, true, u"OK"_qs, 3)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    dialog->table()->setFocus();
    dialog->table()->selectRow(1);
    // The question and its answer are registered before the click or key, because the shell is
    // asked while that event is being handled.
    w.shell.expectAsk(
        u"Remove the list \"More\"? Its entries leave the hosts file at the next update."_qs,
        answer);
    if (byKey)
        QTest::keyClick(dialog->table(), Qt::Key_Delete);
    else
        QTest::mouseClick(w.inDialog<QPushButton>(u"RemoveListButton"_qs), Qt::LeftButton);
    QVERIFY(w.shell.allShown());
    // The file and the table must agree: one list left after OK, two after Cancel. The name check
    // below proves that the selected row 1 went and not row 0.
    QCOMPARE(w.stored().size(), answer ? std::size_t(1) : std::size_t(2));
    QCOMPARE(dialog->table()->rowCount(), answer ? 1 : 2);
    QCOMPARE(w.stored()[0].name, u"Ads"_qs);
}

void TestListsWindow::readOnlyLocksOnlyTheUpdates()
{
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)}, true);
    QVERIFY(w.window->findChild<QPushButton*>(u"ListsButton"_qs)->isEnabled());
    // The list's own item is disabled too, because picking it updates that list. Manage Lists
    // stays open to use, since editing lists changes lists.ini and not the hosts file.
    QCOMPARE(w.dropDown(), (QStringList{u"Update All Lists [disabled]"_qs, u"Manage Lists..."_qs,
                                        u"-"_qs, u"Ads (10 entries, OK) [disabled]"_qs}));
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    dialog->table()->selectRow(0);
    QVERIFY(!w.inDialog<QPushButton>(u"UpdateListsButton"_qs)->isEnabled());
    QVERIFY(w.inDialog<QPushButton>(u"AddListButton"_qs)->isEnabled());
    QVERIFY(w.inDialog<QPushButton>(u"EditListButton"_qs)->isEnabled());
    QVERIFY(w.inDialog<QPushButton>(u"RemoveListButton"_qs)->isEnabled());
    QVERIFY(dialog->table()->item(0, 0)->flags() & Qt::ItemIsUserCheckable);

    // Writeable again: the updates come back, in the open dialog too.
    w.window->runCommand(CommandId::ToggleReadOnly);
    QVERIFY(w.inDialog<QPushButton>(u"UpdateListsButton"_qs)->isEnabled());
    QCOMPARE(w.dropDown().value(0), u"Update All Lists"_qs);
}

void TestListsWindow::transferLocksTheDialog()
{
    // No server is needed: the test throws the session's download switch itself, so the lock and
    // its release are checked without a transfer.
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    dialog->table()->selectRow(0);
    const QStringList buttons = {u"AddListButton"_qs, u"EditListButton"_qs, u"RemoveListButton"_qs,
                                 u"UpdateListsButton"_qs};
    // Gives the names of the enabled buttons in the order of `buttons`, so one comparison covers
    // all four. Disabled ones go in as empty strings and are then removed.
    const auto enabled = [&] {
        QStringList on;
        for (const QString& name : buttons)
            on << (w.inDialog<QPushButton>(name)->isEnabled() ? name : QString());
        on.removeAll(QString());
        return on;
    };
    // While a download runs, the lists stay as they are: an update saves their results at its
    // end. "Why" still answers.
    w.session.controls().downloadMenusOff();
    QCOMPARE(enabled(), QStringList());
    QVERIFY(!(dialog->table()->item(0, 0)->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(w.inDialog<QPushButton>(u"WhyButton"_qs)->isEnabled());
    w.session.controls().downloadMenusOn();
    QCOMPARE(enabled(), buttons);
    QVERIFY(dialog->table()->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
}

void TestListsWindow::tabWalksTheDialog()
{
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    dialog->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the walk
    // must wait for this.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->table()->setFocus();
    // With no row selected, Edit and Remove are disabled and Tab would skip them.
    dialog->table()->selectRow(0);
    // The walk starts on the table and ends there after nine steps, so it proves a full circle. It
    // also shows that Tab leaves the table and the answer box, and does not move between cells or
    // type a tab.
    const QStringList stops = {
        u"AddListButton"_qs,     u"EditListButton"_qs,   u"RemoveListButton"_qs,
        u"UpdateListsButton"_qs, u"WhyEntry"_qs,         u"WhyButton"_qs,
        u"WhyAnswer"_qs,         u"CloseListsButton"_qs, u"ListsTable"_qs};
    QStringList walked;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, stops);
}

void TestListsWindow::twentyListsFitTheTable()
{
    std::vector<BlockList> lists;
    for (int i = 1; i <= 20; ++i) {
        // Every third list is off, so lists 3, 6 and so on to 18 are off and 14 are on. Counts run
        // from 1000 to 20000.
        BlockList one =
            list(u"List number "_qs + QString::number(i), i % 3 != 0, u"OK"_qs, i * 1000);
        one.address = u"https://a-rather-long-host-name.example.org/some/deep/path/to/list-"_qs +
                      QString::number(i) + u".txt"_qs;
        lists.push_back(one);
    }
    Window w(lists);
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    QTableWidget* table = dialog->table();
    QCOMPARE(table->rowCount(), 20);
    // Every row the same height; the address takes the room left and is cut, not the dialog
    // widened past the screen; the full text is in the tooltip.
    for (int row = 0; row < 20; ++row)
        QCOMPARE(table->rowHeight(row), table->rowHeight(0));
    QVERIFY(dialog->width() < 1280);
    // The columns together are no wider than the visible part, so the table needs no sideways
    // scrolling even with these addresses.
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
    QCOMPARE(table->item(0, ManageListsDialog::AddressColumn)->toolTip(), lists[0].address);
}

void TestListsWindow::dialogFollowsTheWindowsThemeAndFont()
{
    Window w({list(u"Ads"_qs, true, u"OK"_qs, 10)});
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    // Taken once, before the themes change, so a theme that altered the font size would fail as
    // well. QFontInfo tells the size really used, not the one asked for.
    const int pixels = QFontInfo(w.window->font()).pixelSize();
    QStringList sheets;
    for (int theme = 0; theme < 4; ++theme) {
        // Taken before each cycleTheme(), so the four sheets are those of the starting theme and
        // the three after it. The fourth cycle comes back to the start.
        sheets << dialog->styleSheet();
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            QVERIFY2(QFontInfo(control->font()).pixelSize() == pixels,
                     qPrintable(control->objectName()));
        }
        // Double click on the status bar, as a person cycles the themes.
        w.window->cycleTheme();
    }
    sheets.removeDuplicates();
    QCOMPARE(sheets.size(), 4);
    // removeDuplicates() keeps the first of equal entries, so value(0) is still the starting
    // theme's sheet.
    QCOMPARE(dialog->styleSheet(), sheets.value(0));
}

// Scripts one answer from the server. Without stallAfter the body goes out in one chunk; with it
// the body is cut in two halves, so that a test can act between them. kMore is 20 bytes, so its
// first half is exactly the line "d.example".
HttpScript serve(const QByteArray& body, int stallAfter = -1)
{
    HttpScript script;
    script.chunks = {body};
    if (stallAfter >= 0) {
        script.chunks = {body.left(body.size() / 2), body.mid(body.size() / 2)};
        script.stallAfter = stallAfter;
    }
    return script;
}

const QByteArray kOwnHosts = "127.0.0.1 localhost\n0.0.0.0 mine.example\n";
// Three names under a comment line that does not count. b.example is in kMore too, which is what
// makes the totals differ from the sum of the lists. kAds uses hosts lines and kMore bare names,
// so both forms are read.
const QByteArray kAds = "# ads\n0.0.0.0 a.example\n0.0.0.0 b.example\n0.0.0.0 c.example\n";
const QByteArray kMore = "d.example\nb.example\n";

// Two lists on the loopback server, never updated.
std::vector<BlockList> served(const ScriptedHttpServer& server)
{
    // The base is known only from the running server, so the server is declared before the Window
    // in every test that uses this.
    const QString base = QString::fromLatin1(server.base());
    return {{u"Ads"_qs, base + u"/ads"_qs, true, {}, -1, {}, {}, {}},
            {u"More"_qs, base + u"/more"_qs, true, {}, -1, {}, {}, {}}};
}

// Counts GET requests for exactly this path. The space after it matters: "GET /ads " does not
// match a request for /ads2.
int requestsFor(const ScriptedHttpServer& server, const QByteArray& path)
{
    int count = 0;
    for (const QByteArray& request : server.requests())
        count += request.startsWith(QByteArray("GET " + path + " ")) ? 1 : 0;
    return count;
}

void TestListsWindow::updateNowUpdatesTheCounts_data()
{
    QTest::addColumn<int>("moreStatus");
    QTest::addColumn<QString>("report");
    // A MessageKind carried as an int and cast back in the test.
    QTest::addColumn<int>("kind");
    // Ads has 3 names and More 2, but b.example is in both, so the block has 3 + 2 - 1 = 4
    // entries.
    QTest::newRow("both fetched")
        << 200
        << u"Ads: OK, 3 entries\nMore: OK, 2 entries\n\nBlocked by the lists: 4 entries (0 taken "
           u"out by the whitelist, 0 by exception rules)."_qs
        << int(MessageKind::Information);
    // With no copy of More to fall back on, only the 3 names of Ads are blocked. One failure turns
    // the message into a warning, though the update still goes through. %1 is the server's base,
    // filled in by the test.
    QTest::newRow("one failed")
        << 404
        << u"Ads: OK, 3 entries\nMore: Failed: Error transferring %1/more - server replied: Not "
           u"Found (no copy of it is kept, so none of its names are in the block)\n\nBlocked by "
           u"the lists: 3 entries (0 taken out by the whitelist, 0 by exception rules)."_qs
        << int(MessageKind::Warning);
}

void TestListsWindow::updateNowUpdatesTheCounts()
{
    QFETCH(int, moreStatus);
    QFETCH(QString, report);
    QFETCH(int, kind);
    QLocale::setDefault(QLocale::c());
    ScriptedHttpServer server;
    server.setScript("/ads", serve(kAds));
    HttpScript more = serve(kMore);
    // Status and reason are set together, because the error text in the report quotes the reason.
    more.status = moreStatus;
    more.reason = moreStatus == 200 ? "OK" : "Not Found";
    server.setScript("/more", more);
    Window w(served(server), false, kOwnHosts);
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    // Nothing selected: every list.
    if (report.contains(u"%1"_qs))
        report = report.arg(QString::fromLatin1(server.base()));
    w.shell.expectMessage(report);
    QTest::mouseClick(w.inDialog<QPushButton>(u"UpdateListsButton"_qs), Qt::LeftButton);
    // Nothing needs waiting for here: the click returns only when the update has ended and its
    // message has been shown.
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.shell.shownKinds.value(0), MessageKind(kind));
    QCOMPARE(requestsFor(server, "/ads"), 1);
    QCOMPARE(requestsFor(server, "/more"), 1);

    // The table shows the new counts and results; the own lines stay as they were.
    QTableWidget* table = dialog->table();
    QCOMPARE(table->item(0, ManageListsDialog::EntriesColumn)->text(), u"3"_qs);
    QCOMPARE(table->item(0, ManageListsDialog::ResultColumn)->text(), u"OK"_qs);
    QVERIFY(!table->item(0, ManageListsDialog::UpdatedColumn)->text().isEmpty());
    // A list that failed with no copy has a blank count, not 0.
    QCOMPARE(table->item(1, ManageListsDialog::EntriesColumn)->text(),
             moreStatus == 200 ? u"2"_qs : QString());
    // The person's lines stay at the top of the file, byte for byte; the block comes after them.
    QVERIFY(w.file().startsWith(kOwnHosts));
    // The block takes the address of the person's own entry, 0.0.0.0 mine.example.
    QVERIFY(w.file().contains("0.0.0.0 c.example"));
    // d.example is in More alone, so it tells whether that list reached the file.
    QCOMPARE(w.file().contains("0.0.0.0 d.example"), moreStatus == 200);
    QCOMPARE(w.dropDown().value(3), u"Ads (3 entries, OK)"_qs);
    // The table shows the person's own lines: the block is kept out of it.
    QCOMPARE(w.session.document().table().rowCount(), std::size_t(2));
}

void TestListsWindow::oneListOnlyFromItsItem_data()
{
    QTest::addColumn<bool>("fromDialog");
    QTest::newRow("the drop-down's item") << false;
    QTest::newRow("the dialog's selected row") << true;
}

void TestListsWindow::oneListOnlyFromItsItem()
{
    QFETCH(bool, fromDialog);
    QLocale::setDefault(QLocale::c());
    ScriptedHttpServer server;
    server.setScript("/ads", serve(kAds));
    server.setScript("/more", serve(kMore));
    Window w(served(server), false, kOwnHosts);
    // Only More is fetched. Ads adds nothing to the block here, so its 2 entries are d.example and
    // b.example.
    w.shell.expectMessage(u"Ads: from its copy\nMore: OK, 2 entries\n\nBlocked by the lists: 2 "
                          u"entries (0 taken out by the whitelist, 0 by exception rules)."_qs);
    if (fromDialog) {
        ManageListsDialog* dialog = w.openDialog();
        QVERIFY(dialog);
        dialog->table()->selectRow(1);
        QTest::mouseClick(w.inDialog<QPushButton>(u"UpdateListsButton"_qs), Qt::LeftButton);
    } else {
        // The menu is opened first so that its items are made, and ListItem2, the second list, is
        // then looked up by name.
        QMenu* menu = w.window->menu(u"PopupLists"_qs);
        menu->popup(w.window->mapToGlobal(QPoint(10, 10)));
        QAction* item = menu->findChild<QAction*>(u"ListItem2"_qs);
        QVERIFY(item && item->isEnabled());
        menu->hide();
        item->trigger();
    }
    QVERIFY(w.shell.allShown());
    QCOMPARE(requestsFor(server, "/ads"), 0);
    QCOMPARE(requestsFor(server, "/more"), 1);
    // Only the list asked for has its stored count changed; Ads keeps the -1 of a list never
    // updated.
    QCOMPARE(w.stored()[1].entryCount, 2);
    QCOMPARE(w.stored()[0].entryCount, -1);
}

void TestListsWindow::cancelDownloadStopsTheUpdate()
{
    ScriptedHttpServer server;
    server.setScript("/ads", serve(kAds));
    server.setScript("/more", serve(kMore, 1));
    Window w(served(server), false, kOwnHosts);
    // Kept to prove that a cancelled update leaves lists.ini the same to the byte.
    const QByteArray listsBefore = readBytes(w.listsPath());
    auto* cancel = w.window->findChild<QPushButton*>(u"JvNavPanelButton15"_qs);
    auto* lists = w.window->findChild<QPushButton*>(u"ListsButton"_qs);
    bool cancelShown = false;
    bool listsLocked = false;
    // Called while runCommand() below is still at work, which is the only time the Cancel button
    // shows. Once it has been seen visible and enabled, later calls return early, so it is not
    // clicked again.
    server.onPieceSent = [&](int piece) {
        if (piece != 0 || cancelShown)
            return;
        cancelShown = cancel->isVisible() && cancel->isEnabled();
        listsLocked = !lists->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    w.shell.expectMessage(u"The update was cancelled; nothing was written"_qs);
    w.window->runCommand(CommandId::UpdateAllLists);
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.shell.shownKinds.value(0), MessageKind::Information);
    QVERIFY(cancelShown);
    QVERIFY(listsLocked);
    QCOMPARE(w.file(), kOwnHosts);
    QCOMPARE(readBytes(w.listsPath()), listsBefore);
    // The pages and the buttons are back.
    QVERIFY(!cancel->isVisible());
    QVERIFY(lists->isEnabled());
    QCOMPARE(w.window->navigationPane()->count(), 5);
    // The session must also have left its updating state, not only the buttons.
    QVERIFY(!w.session.subscriptions().updating());
}

void TestListsWindow::dialogOffersCancelWhileUpdating_data()
{
    QTest::addColumn<bool>("fromDialog"); // else "Update All Lists" in the drop-down
    QTest::newRow("Update Now in the dialog") << true;
    QTest::newRow("drop-down, dialog open") << false;
}

void TestListsWindow::dialogOffersCancelWhileUpdating()
{
    QFETCH(bool, fromDialog);
    ScriptedHttpServer server;
    server.setScript("/ads", serve(kAds));
    server.setScript("/more", serve(kMore, 1));
    Window w(served(server), false, kOwnHosts);
    const QByteArray listsBefore = readBytes(w.listsPath());
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    // Looked up before the update starts; the callback then uses the pointer while the update is
    // running.
    auto* cancel = w.inDialog<QPushButton>(u"CancelUpdateButton"_qs);
    QVERIFY(cancel);
    QVERIFY(!cancel->isVisible());
    bool cancelShown = false;
    // Clicks the dialog's own Cancel from inside the running update. Both rows of data must reach
    // it, so the button follows the session's state and not which control started the update.
    server.onPieceSent = [&](int piece) {
        if (piece != 0 || cancelShown)
            return;
        cancelShown = cancel->isVisible() && cancel->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    w.shell.expectMessage(u"The update was cancelled; nothing was written"_qs);
    if (fromDialog)
        QTest::mouseClick(w.inDialog<QPushButton>(u"UpdateListsButton"_qs), Qt::LeftButton);
    else
        w.window->runCommand(CommandId::UpdateAllLists);
    QVERIFY(w.shell.allShown());
    QVERIFY(cancelShown);
    QCOMPARE(w.file(), kOwnHosts);
    QCOMPARE(readBytes(w.listsPath()), listsBefore);
    QVERIFY(!cancel->isVisible());
    QVERIFY(w.inDialog<QPushButton>(u"UpdateListsButton"_qs)->isEnabled());
}

void TestListsWindow::noListsSpeaksOfTheWindowsControls()
{
    Window w({});
    // Opening the window must not create lists.ini by itself.
    QVERIFY(!QFile::exists(w.listsPath()));
    w.shell.expectMessage(u"No lists are set up yet: add one with \"Add...\" in \"Manage "
                          "Lists...\" (\"Lists...\" on the Download page). The hosts file was "
                          "not changed."_qs);
    w.window->runCommand(CommandId::UpdateAllLists);
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0 mine.example\n"));
}

void TestListsWindow::whyShowsLinesListsAndWhitelist()
{
    ScriptedHttpServer server;
    // x.good.example is added to Ads so that the whitelist below has a name to take out.
    server.setScript("/ads", serve(kAds + "0.0.0.0 x.good.example\n"));
    server.setScript("/more", serve(kMore));
    // b.example becomes the person's third line, besides being in both lists, so the answer has
    // every kind of source to report.
    Window w(served(server), false, kOwnHosts + "0.0.0.0 b.example\n");
    // Must be written before the update, which leaves the names matching *.good.example out of the
    // block.
    writeBytes(w.platform.dataDir() + u"whitelist.txt"_qs, "*.good.example\n");
    QVERIFY(w.session.subscriptions().update().ok());
    ManageListsDialog* dialog = w.openDialog();
    QVERIFY(dialog);
    auto* entry = w.inDialog<QLineEdit>(u"WhyEntry"_qs);
    auto* answer = w.inDialog<QPlainTextEdit>(u"WhyAnswer"_qs);
    // Typed with a capital: the name is matched without regard to case, and the answer's heading
    // repeats it as typed.
    QTest::keyClicks(entry, u"B.example"_qs);
    QTest::keyClick(entry, Qt::Key_Return);
    const QStringList lines = answer->toPlainText().split(u'\n');
    QCOMPARE(lines.value(0), u"Lines of the hosts file that map B.example:"_qs);
    // The table's row, as the row commands count, and the file's line.
    QCOMPARE(lines.value(1), u"  row 3 (line 3 of the file, your own): 0.0.0.0 b.example"_qs);
    // The block repeats b.example although the person's own line already maps it. Only the end of
    // the line is compared, so the check does not depend on where in the file the block puts it.
    QVERIFY2(lines.value(2).contains(u"(from the lists): 0.0.0.0 b.example"_qs),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.value(3), u"Lists that hold it: Ads, More"_qs);

    // keyClicks() adds to the text already there, so the box is emptied first. This time the
    // button asks instead of Return, so both ways are covered.
    entry->clear();
    QTest::keyClicks(entry, u"x.good.example"_qs);
    QTest::mouseClick(w.inDialog<QPushButton>(u"WhyButton"_qs), Qt::LeftButton);
    // The name is in a list yet not in the file, and the answer gives the whitelist line that
    // explains the difference.
    QCOMPARE(answer->toPlainText(),
             u"No line of the hosts file maps x.good.example.\nLists that hold it: Ads\n"
             u"The whitelist line \"*.good.example\" keeps it out of the lists' block."_qs);
}

// Makes the QApplication the widgets need and runs the slots. The .moc include after it is needed
// because a class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestListsWindow)
#include "test_lists_window.moc"
