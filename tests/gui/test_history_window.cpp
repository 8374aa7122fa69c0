// The History window and the undo keys, driven through the real main window.
#include "app/HistoryDialog.h"
#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "session/EditorSession.h"
#include "session/HistoryCommands.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Has spaces between the fields, where a saved table has tabs. A file equal to this after an undo
// or a restore was brought back byte for byte, not written anew from the table.
const QByteArray kStart = "127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 b.example\n";
const QString kChangedQuestion =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it (your "
    "change is dropped)?"_qs;

// The members are built from top to bottom and destroyed in reverse, so the window is gone before
// the session, and the session before the platform, the shell and the directory.
struct Window
{
    explicit Window(bool readOnly = false) : platform(dir.path()), session(platform, shell)
    {
        writeBytes(platform.hostsFile(), kStart);
        // Set before the window is made, so that a read-only test starts with the file already
        // locked.
        QVERIFY(platform.setReadOnly(platform.hostsFile(), readOnly).ok());
        window = std::make_unique<MainWindow>(session, nullptr, MainWindow::Options{96.0});
        window->formCreate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // A command that deletes the last line, as the registry names it.
    void deleteLastLine()
    {
        // Has to be a named variable: it lives to the end of the function and so covers the write
        // that `deleteline` makes. A temporary would be gone before the deletion starts.
        const HostsHistory::Naming naming(session.history(), u"delete-line"_qs);
        // The last row is the count less one: with the three lines of `kStart`, row 2, which is
        // b.example. The table must not be empty, or the row would be -1.
        QVERIFY(session.document()
                    .deleteline(qsizetype(session.document().table().rowCount()) - 1)
                    .ok());
    }
    QByteArray file() const { return readBytes(platform.hostsFile()); }
    // The key goes to the grid, where the focus usually is, so undo and redo are tried as a person
    // at the table would use them.
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        window->grid()->setFocus();
        QTest::keyClick(window->grid(), Qt::Key(key), modifiers);
    }

    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Each test has a `Window` of its own, with its own directory and history, so the version counts
// below start from nothing.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsAndRestoresAfterAsking();
    void undoAndRedoKeys_data();
    void undoAndRedoKeys();
    void undoKeyAsksAboutAnOutsideChange();
    void readOnlyLocksHistory();
    void readOnlyWhileOpenLocksRestore_data();
    void readOnlyWhileOpenLocksRestore();
};

void TestHistoryWindow::listsAndRestoresAfterAsking()
{
    Window w;
    w.deleteLastLine();
    const QByteArray afterDelete = w.file();
    auto* button = w.window->findChild<QPushButton*>(u"HistoryButton"_qs);
    QVERIFY(button);
    QCOMPARE(button->text(), u"History..."_qs);
    button->click();
    HistoryDialog* dialog = w.window->historyDialog();
    QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
    QTableWidget* table = dialog->table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, HistoryDialog::NumberColumn)->text(), u"1"_qs);
    // The command as the window names it, the time as the desktop shows it.
    QCOMPARE(table->item(0, HistoryDialog::CommandColumn)->text(), u"Delete line"_qs);
    const auto kept = w.session.history().store().versions();
    QCOMPARE(table->item(0, HistoryDialog::TimeColumn)->text(),
             historyLocalTime(kept->front().timeMs));
    // A version is the file as it was before the command: three lines, though the file now has
    // two.
    QCOMPARE(table->item(0, HistoryDialog::LinesColumn)->text(), u"3"_qs);
    // Against the file as written now (tabs and CR LF): every line differs. The counts come
    // from a thread of their own, after the list.
    QTRY_VERIFY(!dialog->counting());
    // Counted as what a restore would do to the present file: its 2 lines go and the 3 kept ones
    // come.
    QCOMPARE(table->item(0, HistoryDialog::AddedColumn)->text(), u"+3"_qs);
    QCOMPARE(table->item(0, HistoryDialog::RemovedColumn)->text(), u"-2"_qs);

    const auto versions = w.session.history().store().versions();
    const QString question =
        u"Press OK to bring back version 1 of the hosts file (%1, before Delete line, 3 "
        "lines)."_qs.arg(historyLocalTime(versions->front().timeMs));
    auto* restore = dialog->findChild<QPushButton*>(u"HistoryRestore"_qs);
    // Declined first: the file must stay as the deletion left it. The same question is then
    // accepted.
    w.shell.expectAsk(question, false);
    restore->click();
    QCOMPARE(w.file(), afterDelete);
    w.shell.expectAsk(question, true);
    restore->click();
    QCOMPARE(w.file(), kStart);
    QCOMPARE(w.window->grid()->model()->rowCount(), 3);
    // The file it replaced is kept too, by the command that replaced it.
    QCOMPARE(table->rowCount(), 2);
    // Row 0 is the newest version, so the deletion's version has moved down to row 1.
    QCOMPARE(table->item(0, HistoryDialog::CommandColumn)->text(), u"Restore from History"_qs);
    QTRY_VERIFY(!dialog->counting());
    // The newest version is now the file of two lines left by the deletion, compared with the
    // three restored ones.
    QCOMPARE(table->item(0, HistoryDialog::AddedColumn)->text(), u"+2"_qs);
    // The oldest is the file as it is now: blank cells, not "+0" and "-0".
    QCOMPARE(table->item(1, HistoryDialog::AddedColumn)->text(), QString());
    QCOMPARE(table->item(1, HistoryDialog::RemovedColumn)->text(), QString());
    QVERIFY(w.shell.allShown());
}

void TestHistoryWindow::undoAndRedoKeys_data()
{
    QTest::addColumn<int>("redoKey");
    QTest::addColumn<int>("redoModifiers");
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
}

// Undo must give back the exact bytes of `kStart`, and redo the exact bytes the deletion wrote.
// The row counts, 3 and then 2, show that the table follows the file both times.
void TestHistoryWindow::undoAndRedoKeys()
{
    QFETCH(int, redoKey);
    QFETCH(int, redoModifiers);
    Window w;
    w.deleteLastLine();
    const QByteArray afterDelete = w.file();
    w.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.file(), kStart);
    QCOMPARE(w.window->grid()->model()->rowCount(), 3);
    w.key(redoKey, Qt::KeyboardModifiers(redoModifiers));
    QCOMPARE(w.file(), afterDelete);
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
    QVERIFY(w.shell.allShown());
}

void TestHistoryWindow::undoKeyAsksAboutAnOutsideChange()
{
    Window w;
    w.deleteLastLine();
    const QByteArray theirs = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n";
    // Written straight to disk, past the session, so the file is no longer the one the deletion
    // left when undo comes to replace it.
    writeBytes(w.platform.hostsFile(), theirs);
    // False is the reload answer: the undo is dropped and the other program's file stays as it is.
    w.shell.expectAsk(kChangedQuestion, false);
    w.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.file(), theirs);
    // Declined: the table shows their file.
    QCOMPARE(w.window->grid()->model()->rowCount(), 2);
    QVERIFY(w.shell.allShown());
}

void TestHistoryWindow::readOnlyLocksHistory()
{
    Window w(true);
    // A version to go back to, were undo not locked.
    QVERIFY(w.session.history().store().keep("0.0.0.0 old.example\n", u"x"_qs, 1, {}).ok());
    QVERIFY(!w.window->findChild<QPushButton*>(u"HistoryButton"_qs)->isEnabled());
    // The lock has to hold for the shortcut too, since a key press does not go through the
    // disabled button.
    w.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.file(), kStart);
    QVERIFY(w.shell.allShown());
}

void TestHistoryWindow::readOnlyWhileOpenLocksRestore_data()
{
    QTest::addColumn<bool>("doubleClick"); // else the Restore button
    QTest::newRow("Restore button") << false;
    QTest::newRow("double click") << true;
}

void TestHistoryWindow::readOnlyWhileOpenLocksRestore()
{
    QFETCH(bool, doubleClick);
    Window w;
    w.deleteLastLine();
    w.window->runCommand(CommandId::History);
    HistoryDialog* dialog = w.window->historyDialog();
    QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
    auto* restore = dialog->findChild<QPushButton*>(u"HistoryRestore"_qs);
    // Enabled at first, with no row clicked, so it is the read-only switch that turns it off
    // below.
    QVERIFY(restore->isEnabled());
    // Made read-only while the dialog is open (from the File Handling page, or another way).
    QVERIFY(w.session.files().toggleReadOnly().ok());
    QVERIFY(w.session.document().hostsReadOnly());
    const QByteArray protectedBytes = w.file();
    // Checked without waiting: the open dialog has to be locked by the time `toggleReadOnly`
    // returns.
    QVERIFY(!restore->isEnabled());
    auto* locked = dialog->findChild<QLabel*>(u"HistoryLocked"_qs);
    QVERIFY(locked->isVisible());
    QVERIFY(locked->text().contains(u"read-only"_qs));
    if (doubleClick) {
        // The gate the command line meets too: no question, a box saying why, nothing written.
        w.shell.expectMessage(u"\"History...\" is not available: the hosts file is read-only. "
                              "Press \"Make Writeable?\" on the File Handling page first."_qs);
        QTableWidget* table = dialog->table();
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        // A click and then a double click on the row, as a real mouse sends them. The cell's
        // rectangle is in the viewport's coordinates, so both go there.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        // `click()` on a disabled button does nothing, so no message is expected on this path.
        restore->click();
    }
    QCOMPARE(w.file(), protectedBytes);
    // Still only the deletion's version. A restore would have kept the replaced file as well and
    // made it two.
    QCOMPARE(w.session.history().store().versions()->size(), std::size_t(1));
    QVERIFY(w.shell.allShown());
    // Writeable again: Restore is back.
    QVERIFY(w.session.files().toggleReadOnly().ok());
    // The dialog was open all along, so it must follow the change back as well, without being
    // opened again.
    QVERIFY(restore->isEnabled());
    QVERIFY(!locked->isVisible());
}

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
