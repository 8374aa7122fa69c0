/*
 * Drives a whole editor session against a fake platform in a temporary directory and a shell whose
 * dialog answers are scripted in advance. A typical test writes a hosts file, calls startUp(),
 * issues a command, then compares the bytes on disk, the table, the control states and the
 * caption. Order matters: files that start-up should find are written before it, and an expected
 * box is scripted before the call that shows it. Failures are covered by putting directories where
 * files should go.
 */
#include "session/EditorSession.h"
#include "session/HelpFile.h"
#include "session/StockHosts.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The exact question start-up asks when there is no hosts file. Tests script it with true for OK
// or false for Cancel.
const QString kMissing =
    u"HOSTS file does not exist, press OK to create HOSTS file, Cancel to Quit."_qs;
const QString kDelete = u"Press OK to Delete selected line."_qs;

// The hosts file and the program's own directory in a temporary directory.
struct Fixture
{
    // Loads nothing by itself. Tests put files in place first and then call startUp(), though the
    // session's paths can already be asked for.
    Fixture() : platform(dir.path()), session(platform, shell) {}
    QString hosts() const { return platform.hostsFile(); }
    QString appDir() const { return dir.filePath(u"app/"_qs); }

    // Members are built in this order and destroyed in reverse: the platform needs the directory's
    // path, and the session needs the platform and the shell. Moving one changes what the
    // constructor works with.
    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
};

// Copies by explicit length, so a zero byte inside the text does not cut it short.
QByteArray b(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpLoadsTheFile();
    void missingFileIsCreated();
    void missingFileCancelledQuits();
    void readOnlyIsNotAskedAbout();
    void installationShowsButtons_data();
    void installationShowsButtons();
    void readOnlyGatesCommands();
    void toggleTwiceKeepsTableAndReadOnly();
    void restoreBackupFollowsTheFile();
    void deleteLine_data();
    void deleteLine();
    void deleteCancelledWritesNothing();
    void cellEdit();
    void failedSaveReportsAndQuits();
    void tempFileCannotBeCreated();
    void themes_data();
    void themes();
    void cycleFourTimesComesBack();
    void boxesAfterQuitCloseAsCancel();
};

void TestSession::startUpLoadsTheFile()
{
    Fixture f;
    // One comment, one localhost row and one blocking row, giving the three lines counted in the
    // table and in the caption.
    writeBytes(f.hosts(), "# c\n127.0.0.1 localhost\n0.0.0.0\tads.example\n");
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(3));
    QCOMPARE(f.shell.caption(), u"3 Lines - Idle"_qs);
    // The one blocking entry uses 0.0.0.0, whatever the localhost row uses.
    QCOMPARE(f.session.document().localhostAddress(), std::string("0.0.0.0"));
    QCOMPARE(f.session.document().loopbackAddress(), std::string("127.0.0.1"));
    QCOMPARE(f.session.document().hostsPath(), f.hosts());
    QCOMPARE(f.session.files().openDialogDir(), f.appDir());
    QCOMPARE(f.session.transfer().httpReadTimeoutMs(), 6000);
    QVERIFY(f.platform.trims() > 0);
    QVERIFY(!f.session.document().hostsReadOnly());
    // The load never writes the hosts file, and its temporary file is gone.
    QCOMPARE(readBytes(f.hosts()), QByteArray("# c\n127.0.0.1 localhost\n0.0.0.0\tads.example\n"));
    QVERIFY(!QFileInfo::exists(f.session.appFiles().tempLoadPath()));
    QVERIFY(!QFileInfo::exists(f.session.appFiles().settingsPath()));
    QVERIFY(f.session.controls().state(ControlId::JvNavPanelButton6).enabled);
    // There is no backup file yet, so this item stays disabled. restoreBackupFollowsTheFile()
    // covers the other case.
    QVERIFY(!f.session.controls().state(ControlId::MenuItem1).enabled);
    QVERIFY(f.shell.allShown());
}

void TestSession::missingFileIsCreated()
{
    Fixture f;
    // The box is answered with OK, so start-up writes the stock file and then loads it.
    f.shell.expectAsk(kMissing, true);
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(f.session.document().hostsPath(), f.hosts());
    QVERIFY(QFileInfo::exists(f.hosts()));
    const HostTable& table = f.session.document().table();
    // 19 rows are numbered 0 to 18, so row 18 is the last one: the localhost entry that ends the
    // stock text.
    QCOMPARE(table.rowCount(), std::size_t(19));
    QCOMPARE(b(table.address(18)), QByteArray("127.0.0.1"));
    QCOMPARE(b(table.host(18)), QByteArray("localhost"));
    QCOMPARE(f.session.document().localhostAddress(), std::string("127.0.0.1"));
    const QByteArray text = readBytes(f.hosts());
    // A new file on Linux ends its lines with LF.
    QVERIFY(text.startsWith("# Copyright \xA9 1993-1999 Microsoft Corp.\n#  \n"));
    QVERIFY(text.endsWith("\n127.0.0.1 localhost\n"));
    QCOMPARE(text.count('\n'), 19);
    QVERIFY(!text.contains('\r'));
    for (std::size_t line : {2u, 4u, 5u, 6u, 7u, 8u, 10u, 11u}) {
        const std::string& l = stockHostsLines()[line];
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix "# ".
        QVERIFY2(l.size() <= 72 && l.rfind("# ", 0) == 0, l.c_str());
    }
    QCOMPARE(f.shell.caption(), u"19 Lines - Idle"_qs);
    QVERIFY(f.shell.allShown());
}

void TestSession::missingFileCancelledQuits()
{
    Fixture f;
    f.shell.expectAsk(kMissing, false);
    // Cancelling is a normal outcome: startUp() reports success and the wish to leave shows in
    // quitRequested(). No hosts file may be created on the way.
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.quitRequested());
    QCOMPARE(f.shell.quitRequests, 1);
    QVERIFY(!QFileInfo::exists(f.hosts()));
    QVERIFY(f.shell.allShown());
}

void TestSession::readOnlyIsNotAskedAbout()
{
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    // Set after the file is written, since it needs a file to act on. Start-up must then leave the
    // flag alone and show no box about it.
    QVERIFY(f.platform.setReadOnly(f.hosts(), true).ok());
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.platform.isReadOnly(f.hosts()));
    QVERIFY(!f.session.quitRequested());
    QVERIFY(f.shell.shownKinds.isEmpty());
    QVERIFY(f.shell.allShown());
}

void TestSession::installationShowsButtons_data()
{
    // Where the help document is put, under the fake system's root ("" for nowhere), and
    // whether "&View Help File" shows.
    QTest::addColumn<QString>("helpAt");
    QTest::addColumn<bool>("shown");
    QTest::newRow("beside the program") << u"bin/trellowind.html"_qs << true;
    QTest::newRow("in the documentation directory") << u"installed"_qs << true;
    QTest::newRow("only in the data directory") << u"app/trellowind.html"_qs << false;
    QTest::newRow("a folder of its name") << u"bin/trellowind.html/"_qs << false;
    QTest::newRow("nowhere") << QString() << false;
}

void TestSession::installationShowsButtons()
{
    QFETCH(QString, helpAt);
    QFETCH(bool, shown);
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    // "installed" is a marker and not a path: the real place is worked out from the fake program
    // directory. Other values are taken relative to the temporary directory.
    const QString help = helpAt == u"installed"_qs ? installedHelpFile(f.platform.programDir())
                                                   : f.dir.filePath(helpAt);
    // A trailing slash asks for a folder of that name, which must not pass for the help document.
    // An empty value creates nothing.
    if (helpAt.endsWith(u'/'))
        QVERIFY(QDir().mkpath(help));
    else if (!helpAt.isEmpty())
        writeBytes(help, "<html></html>");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.controls().state(ControlId::JvNavPanelButton18).visible);
    QVERIFY(f.session.controls().state(ControlId::JvNavPanelButton16).visible);
    QCOMPARE(f.session.controls().state(ControlId::JvNavPanelButton19).visible, shown);
    // The expected path is normalised before comparing, so a differently spelled but equal path
    // does not fail. Where the button is hidden, the path must be empty.
    QCOMPARE(f.session.system().helpFile(), shown ? QDir::cleanPath(help) : QString());
}

void TestSession::readOnlyGatesCommands()
{
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    QVERIFY(f.platform.setReadOnly(f.hosts(), true).ok());
    QVERIFY(f.session.startUp().ok());
    // A reference and not a snapshot: the same object is read again after the toggle and must show
    // the new states.
    const ControlStates& c = f.session.controls();
    QVERIFY(f.session.document().hostsReadOnly());
    for (ControlId name :
         {ControlId::JvNavPanelButton2, ControlId::JvNavPanelButton3, ControlId::JvNavPanelButton6,
          ControlId::JvNavPanelButton7, ControlId::JvNavPanelButton8, ControlId::JvNavPanelButton9,
          ControlId::JvNavPanelButton10, ControlId::JvNavPanelButton13,
          ControlId::JvNavPanelButton14, ControlId::JvNavPanelButton15,
          ControlId::JvNavPanelButton16, ControlId::JvNavPanelButton17, ControlId::Deleteline3,
          ControlId::DeleteLineAddtoWhitelist2, ControlId::ToggleComment1, ControlId::SG})
        QVERIFY2(!c.state(name).enabled, controlName(name));
    // The caption names the action on offer and not the current state, so a read-only file shows
    // "Make Writeable?". This button stays enabled because it is the way back to a writable file.
    QCOMPARE(c.state(ControlId::JvNavPanelButton1).caption, u"Make Writeable?"_qs);
    QVERIFY(c.state(ControlId::JvNavPanelButton1).alert);
    QVERIFY(c.state(ControlId::JvNavPanelButton1).enabled);
    // The document refuses the edit itself, so the rule does not rest on the grid being disabled.
    QVERIFY(!f.session.document().beginCellEdit());

    QVERIFY(f.session.files().toggleReadOnly().ok());
    QVERIFY(!f.session.document().hostsReadOnly());
    QCOMPARE(c.state(ControlId::JvNavPanelButton1).caption, u"Make ReadOnly?"_qs);
    QVERIFY(!c.state(ControlId::JvNavPanelButton1).alert);
    QVERIFY(c.state(ControlId::Deleteline3).enabled);
    QVERIFY(c.state(ControlId::SG).enabled);
    QVERIFY(!f.shell.busy);
}

void TestSession::toggleTwiceKeepsTableAndReadOnly()
{
    Fixture f;
    writeBytes(f.hosts(), "a b\n");
    QVERIFY(f.session.startUp().ok());
    // Changed behind the editor's back: a toggle must not reload the rows.
    writeBytes(f.hosts(), "x y\nz w\n");
    QVERIFY(f.session.files().toggleReadOnly().ok());
    QVERIFY(f.platform.isReadOnly(f.hosts()));
    QVERIFY(f.session.document().reloadContents());
    QVERIFY(f.session.files().toggleReadOnly().ok());
    QVERIFY(!f.platform.isReadOnly(f.hosts()));
    // One row starting with "a" is still the table from start-up. Had either toggle reloaded the
    // file, there would be two rows, the first starting with "x".
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(1));
    QCOMPARE(b(f.session.document().table().address(0)), QByteArray("a"));
}

void TestSession::restoreBackupFollowsTheFile()
{
    Fixture f;
    writeBytes(f.hosts(), "a b\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(!f.session.controls().state(ControlId::MenuItem1).enabled);
    // The backup appears after start-up, so the hosts file is reloaded before the item's state is
    // checked again.
    writeBytes(f.session.appFiles().backupPath(), "a b\n");
    QVERIFY(f.session.document().reloadHosts().ok());
    QVERIFY(f.session.controls().state(ControlId::MenuItem1).enabled);
}

void TestSession::deleteLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("status");
    // Saving writes the whole table anew with a tab between address and host, so "a 1" comes back
    // as "a\t1" although only the third line was deleted.
    QTest::newRow("last of three")
        << QByteArray("a 1\nb 2\nc 3\n") << 2 << QByteArray("a\t1\nb\t2\n") << u"2 Lines - Idle"_qs;
    QTest::newRow("first") << QByteArray("a 1\nb 2\n") << 0 << QByteArray("b\t2\n")
                           << u"1 Lines - Idle"_qs;
    // Row 7 of a two-row table is taken as the last row, index 1, so "b 2" goes and "a 1" stays.
    QTest::newRow("row past the end is clamped")
        << QByteArray("a 1\nb 2\n") << 7 << QByteArray("a\t1\n") << u"1 Lines - Idle"_qs;
    // The table never falls below one row here, yet the file is still written: two spaces become a
    // tab and the missing line end is added.
    QTest::newRow("only row stays, file saved")
        << QByteArray("a  1") << 0 << QByteArray("a\t1\n") << u"1 Lines - Idle"_qs;
    QTest::newRow("CR LF kept") << QByteArray("a 1\r\nb 2\r\n") << 0 << QByteArray("b\t2\r\n")
                                << u"1 Lines - Idle"_qs;
}

void TestSession::deleteLine()
{
    QFETCH(QByteArray, file);
    QFETCH(int, row);
    QFETCH(QByteArray, saved);
    QFETCH(QString, status);
    Fixture f;
    writeBytes(f.hosts(), file);
    QVERIFY(f.session.startUp().ok());
    // Scripted before the command, because the question is asked while deleteLineCommand() runs.
    f.shell.expectAsk(kDelete, true);
    QVERIFY(f.session.lines().deleteLineCommand(row).ok());
    QCOMPARE(readBytes(f.hosts()), saved);
    QCOMPARE(f.shell.caption(), status);
    QVERIFY(f.shell.allShown());
}

void TestSession::deleteCancelledWritesNothing()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\nb 2\n");
    QVERIFY(f.session.startUp().ok());
    f.shell.expectAsk(kDelete, false);
    QVERIFY(f.session.lines().deleteLineCommand(0).ok());
    // The spaces are the evidence: any save would have turned them into tabs, even with both rows
    // still present.
    QCOMPARE(readBytes(f.hosts()), QByteArray("a 1\nb 2\n"));
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QVERIFY(f.shell.allShown());
}

void TestSession::cellEdit()
{
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1   localhost\n#c\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.document().beginCellEdit());
    QVERIFY(f.session.controls().cellEditing());
    // Nothing changed (a double click, then Escape): the file keeps its own bytes.
    QVERIFY(f.session.document().endCellEdit().ok());
    // The three spaces survive only if nothing was saved, since a save would put a single tab
    // there.
    QCOMPARE(readBytes(f.hosts()), QByteArray("127.0.0.1   localhost\n#c\n"));
    QVERIFY(!f.session.controls().cellEditing());
    // The same text typed again is no change either.
    QVERIFY(f.session.document().beginCellEdit());
    // A comment line keeps its text in the Host column, so this sets the cell to the value it
    // already has.
    f.session.document().setCell(1, Column::Host, "#c");
    QVERIFY(f.session.document().endCellEdit().ok());
    QCOMPARE(readBytes(f.hosts()), QByteArray("127.0.0.1   localhost\n#c\n"));

    QVERIFY(f.session.document().beginCellEdit());
    f.session.document().setCell(1, Column::Host, "tab\there");
    QVERIFY(f.session.document().endCellEdit().ok());
    // One changed cell rewrites the whole file. Row 0 gets its tab, while row 1, which has no
    // address, is written with a space before and after its text. The tab typed inside the cell is
    // kept as it is.
    QCOMPARE(readBytes(f.hosts()), QByteArray("127.0.0.1\tlocalhost\n tab\there \n"));
}

void TestSession::failedSaveReportsAndQuits()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\nb 2\n");
    QVERIFY(f.session.startUp().ok());
    // Done after start-up, which needs a readable file. A directory at the path then makes the
    // save fail, even for root.
    QVERIFY(QFile::remove(f.hosts()));
    QVERIFY(QDir().mkpath(f.hosts()));
    f.shell.expectAsk(kDelete, true);
    const Status deleted = f.session.lines().deleteLineCommand(0);
    QVERIFY(!deleted.ok());
    QCOMPARE(deleted.error().message, u"Cannot create file "_qs + f.hosts());
    QVERIFY(QFileInfo(f.hosts()).isDir());

    // The box shows the error's message with "ERROR: " in front, and the session asks to quit
    // after reporting it.
    f.shell.expectMessage(u"ERROR: Cannot create file "_qs + f.hosts());
    f.session.reportErrorAndQuit(deleted.error());
    QVERIFY(f.session.quitRequested());
    QCOMPARE(f.shell.shownKinds.back(), MessageKind::Error);
    QVERIFY(f.shell.allShown());
}

void TestSession::tempFileCannotBeCreated()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\n");
    // The load goes through a temporary file, so blocking that path must stop start-up with an
    // error while the hosts file keeps its bytes.
    QVERIFY(QDir().mkpath(f.session.appFiles().tempLoadPath())); // a directory in the way
    const Status started = f.session.startUp();
    QVERIFY(!started.ok());
    QCOMPARE(started.error().message,
             u"Cannot create file "_qs + f.session.appFiles().tempLoadPath());
    QCOMPARE(readBytes(f.hosts()), QByteArray("a 1\n"));
}

void TestSession::themes_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<int>("theme");
    QTest::newRow("no file") << QByteArray() << int(Theme::Standard);
    QTest::newRow("Blue") << QByteArray("[Skin]\r\nTheme=Blue\r\n") << int(Theme::XPBlue);
    QTest::newRow("Olive") << QByteArray("[Skin]\nTheme=Olive\n") << int(Theme::XPOlive);
    QTest::newRow("Standard") << QByteArray("[Skin]\nTheme=Standard\n") << int(Theme::Standard);
    QTest::newRow("lower case is unknown")
        << QByteArray("[Skin]\nTheme=blue\n") << int(Theme::Standard);
    QTest::newRow("no key") << QByteArray("[Skin]\n") << int(Theme::Standard);
    // Closing the window keeps its place before any theme was chosen.
    QTest::newRow("window place only")
        << QByteArray("[Window]\nLeft=0\nTop=0\nWidth=700\nHeight=560\n") << int(Theme::Standard);
    // The length is given because the data starts with a zero byte: read as a C string it would be
    // empty, which here means no settings file. Three raw bytes, a space, seven letters and the
    // literal's closing zero make 12.
    QTest::newRow("not INI text") << QByteArray("\x00\xff\xfe garbage", 12) << int(Theme::Standard);
}

void TestSession::themes()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, theme);
    Fixture f;
    writeBytes(f.hosts(), "a 1\n");
    // Written before startUp(), which picks the theme from it.
    if (!settings.isEmpty())
        writeBytes(f.session.appFiles().settingsPath(), settings);
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(int(f.session.theme()), theme);
    // Start-up only reads the settings: where there was no file, none may appear.
    QCOMPARE(QFileInfo::exists(f.session.appFiles().settingsPath()), !settings.isEmpty());
}

void TestSession::cycleFourTimesComesBack()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.cycleTheme().ok());
    QCOMPARE(f.session.theme(), Theme::XPBlue);
    QCOMPARE(readBytes(f.session.appFiles().settingsPath()), QByteArray("[Skin]\nTheme=Blue\n"));
    // Three more steps after the first make four, which leads back to Standard. That theme is then
    // written out by name and the file is not removed.
    for (int i = 0; i < 3; ++i)
        QVERIFY(f.session.cycleTheme().ok());
    QCOMPARE(f.session.theme(), Theme::Standard);
    QCOMPARE(readBytes(f.session.appFiles().settingsPath()),
             QByteArray("[Skin]\nTheme=Standard\n"));
}

void TestSession::boxesAfterQuitCloseAsCancel()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\nb 2\n");
    QVERIFY(f.session.startUp().ok());
    // From here on a question must be answered as Cancel without showing a box, so code that runs
    // after the quit request cannot change the file on a guess.
    f.session.requestQuit();
    // No box is scripted: one shown here would fail the test.
    QVERIFY(!f.session.confirmAction(kDelete));
    // A cancelled delete still reports success, as in deleteCancelledWritesNothing(), so both rows
    // must remain. The shell is told to quit once, not again for each suppressed box.
    QVERIFY(f.session.lines().deleteLineCommand(0).ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QCOMPARE(f.shell.quitRequests, 1);
}

// Needs no display, since the scripted shell stands in for the windows.
QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
