#include "session/EditorSession.h"
#include "session/StockHosts.h"
#include "support/FakeWindowsPlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;
using Layout = FakeWindowsPlatform::Layout;

namespace {

const QString kMissing =
    u"HOSTS file does not exist, press OK to create HOSTS file, Cancel to Quit."_qs;
const QString kSystemBox =
    u"Your HOSTS file is marked as a \"system file\" and can NOT be manipulated.\r\n"
    "Press OK to remove the system file attribute, CANCEL to Quit.\r\n\r\n"
    "       ***Trellowind will NOT reset these attributes.***"_qs;
const QString kHiddenBox =
    u"Your HOSTS file is marked as a \"Hidden file\" and can NOT be manipulated.\r\n"
    "Press OK to remove the hidden file attribute, CANCEL to Quit.\r\n\r\n"
    "       ***Trellowind will NOT reset these attributes.***"_qs;
const QString kDelete = u"Press OK to Delete selected line."_qs;

// A Windows system in a temporary directory, with the program's own directory beside it.
struct Fixture
{
    explicit Fixture(Layout layout = Layout::NT)
        : platform(dir.path(), layout), session(platform, shell, dir.filePath(u"app/"_qs))
    {}
    QString hosts() const { return platform.hostsFile(); }
    QString appDir() const { return dir.filePath(u"app/"_qs); }

    QTemporaryDir dir;
    FakeWindowsPlatform platform;
    ScriptedShell shell;
    EditorSession session;
};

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
    void missingFileIsCreated_data();
    void missingFileIsCreated();
    void missingFileCancelledQuits();
    void attributeBoxes_data();
    void attributeBoxes();
    void directoryQueryFails();
    void installationShowsButtons_data();
    void installationShowsButtons();
    void readOnlyGatesCommands();
    void toggleTwiceKeepsTableAndBits();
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
    writeBytes(f.hosts(), "# c\n127.0.0.1 localhost\n0.0.0.0\tads.example\n");
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(3));
    QCOMPARE(f.shell.caption(), u"3 Lines - Idle"_qs);
    QCOMPARE(f.session.document().localhostAddress(), std::string("127.0.0.1"));
    QCOMPARE(f.session.document().hostsPath(), f.hosts());
    QCOMPARE(f.session.files().openDialogDir(), f.appDir());
    QCOMPARE(f.session.transfer().httpReadTimeoutMs(), 6000);
    QVERIFY(f.platform.trims() > 0);
    QVERIFY(!f.session.document().hostsReadOnly());
    // The load never writes the hosts file, and its temporary file is gone.
    QCOMPARE(readBytes(f.hosts()), QByteArray("# c\n127.0.0.1 localhost\n0.0.0.0\tads.example\n"));
    QVERIFY(!QFileInfo::exists(f.session.appFiles().tempLoadPath()));
    QVERIFY(!QFileInfo::exists(f.session.appFiles().settingsPath()));
    QVERIFY(f.session.controls().state(u"JvNavPanelButton6"_qs).enabled);
    QVERIFY(!f.session.controls().state(u"MenuItem1"_qs).enabled);
    QVERIFY(f.shell.allShown());
}

void TestSession::missingFileIsCreated_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("NT layout") << int(Layout::NT);
    QTest::newRow("old layout") << int(Layout::Old);
}

void TestSession::missingFileIsCreated()
{
    QFETCH(int, layout);
    Fixture f{Layout(layout)};
    f.shell.expectAsk(kMissing, true);
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(f.session.document().hostsPath(), f.platform.missingHostsFile());
    QVERIFY(QFileInfo::exists(f.platform.missingHostsFile()));
    const HostTable& table = f.session.document().table();
    QCOMPARE(table.rowCount(), std::size_t(19));
    QCOMPARE(b(table.address(18)), QByteArray("127.0.0.1"));
    QCOMPARE(b(table.host(18)), QByteArray("localhost"));
    QCOMPARE(f.session.document().localhostAddress(), std::string("127.0.0.1"));
    const QByteArray text = readBytes(f.platform.missingHostsFile());
    QVERIFY(text.startsWith("# Copyright \xA9 1993-1999 Microsoft Corp.\r\n#  \r\n"));
    QVERIFY(text.endsWith("\r\n127.0.0.1 localhost\r\n"));
    QCOMPARE(text.count("\r\n"), 19);
    for (std::size_t line : {2u, 4u, 5u, 6u, 7u, 8u, 10u, 11u}) {
        const std::string& l = stockHostsLines()[line];
        QVERIFY2(l.size() <= 72 && l.rfind("# ", 0) == 0, l.c_str());
    }
    QCOMPARE(f.shell.caption(), u"19 Lines - Idle"_qs);
    QVERIFY(f.shell.allShown());
}

void TestSession::missingFileCancelledQuits()
{
    Fixture f;
    f.shell.expectAsk(kMissing, false);
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.quitRequested());
    QCOMPARE(f.shell.quitRequests, 1);
    QVERIFY(!QFileInfo::exists(f.platform.missingHostsFile()));
    QVERIFY(f.shell.allShown());
}

void TestSession::attributeBoxes_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QList<bool>>("answers"); // one per box the person sees
    QTest::addColumn<int>("bitsAfter");
    QTest::addColumn<bool>("quits");
    QTest::newRow("system OK") << 4 << QList<bool>{true} << 0 << false;
    QTest::newRow("system Cancel") << 4 << QList<bool>{false} << 4 << true;
    QTest::newRow("hidden OK") << 2 << QList<bool>{true} << 0 << false;
    QTest::newRow("hidden Cancel") << 2 << QList<bool>{false} << 2 << true;
    QTest::newRow("both OK keeps read-only") << 7 << QList<bool>{true, true} << 1 << false;
    // The second box closes at once, as if Cancel was pressed.
    QTest::newRow("both, Cancel first") << 6 << QList<bool>{false} << 6 << true;
    QTest::newRow("both, Cancel second") << 6 << QList<bool>{true, false} << 2 << true;
    QTest::newRow("read-only alone is not asked") << 1 << QList<bool>{} << 1 << false;
}

void TestSession::attributeBoxes()
{
    QFETCH(int, bits);
    QFETCH(QList<bool>, answers);
    QFETCH(int, bitsAfter);
    QFETCH(bool, quits);
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    f.platform.setBits(f.hosts(), quint16(bits));
    const QStringList boxes =
        (bits & 4) ? QStringList{kSystemBox, kHiddenBox} : QStringList{kHiddenBox};
    for (qsizetype i = 0; i < answers.size(); ++i)
        f.shell.expectAsk(boxes[i], answers[i]);
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(int(f.platform.bits(f.hosts())), bitsAfter);
    QCOMPARE(f.session.quitRequested(), quits);
    QCOMPARE(f.shell.shownKinds.count(MessageKind::Warning), answers.size());
    QVERIFY(f.shell.allShown());
}

void TestSession::directoryQueryFails()
{
    Fixture f;
    f.platform.failDirectoryQuery(u"The parameter is incorrect."_qs);
    const Status started = f.session.startUp();
    QVERIFY(!started.ok());
    QCOMPARE(started.error().message, u"The parameter is incorrect."_qs);
}

void TestSession::installationShowsButtons_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("helpFile");
    QTest::newRow("NT, help") << int(Layout::NT) << true;
    QTest::newRow("NT, no help") << int(Layout::NT) << false;
    QTest::newRow("old, no help") << int(Layout::Old) << false;
}

void TestSession::installationShowsButtons()
{
    QFETCH(int, layout);
    QFETCH(bool, helpFile);
    Fixture f{Layout(layout)};
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    if (helpFile)
        writeBytes(f.session.appFiles().helpFilePath(), "help");
    QVERIFY(f.session.startUp().ok());
    const bool nt = Layout(layout) == Layout::NT;
    QCOMPARE(f.session.document().driversEtcExists(), nt);
    QCOMPARE(f.session.controls().state(u"JvNavPanelButton18"_qs).visible, nt);
    QCOMPARE(f.session.controls().state(u"JvNavPanelButton16"_qs).visible, nt);
    QCOMPARE(f.session.controls().state(u"JvNavPanelButton19"_qs).visible, helpFile);
}

void TestSession::readOnlyGatesCommands()
{
    Fixture f;
    writeBytes(f.hosts(), "127.0.0.1 localhost\n");
    f.platform.setBits(f.hosts(), 1);
    QVERIFY(f.session.startUp().ok());
    const ControlStates& c = f.session.controls();
    QVERIFY(f.session.document().hostsReadOnly());
    for (const char* name :
         {"JvNavPanelButton2", "JvNavPanelButton3", "JvNavPanelButton6", "JvNavPanelButton7",
          "JvNavPanelButton8", "JvNavPanelButton9", "JvNavPanelButton10", "JvNavPanelButton13",
          "JvNavPanelButton14", "JvNavPanelButton15", "JvNavPanelButton16", "JvNavPanelButton17",
          "Deleteline3", "DeleteLineAddtoWhitelist2", "ToggleComment1", "SG"})
        QVERIFY2(!c.state(QString::fromUtf8(name)).enabled, name);
    QCOMPARE(c.state(u"JvNavPanelButton1"_qs).caption, u"Make Writeable?"_qs);
    QVERIFY(c.state(u"JvNavPanelButton1"_qs).alert);
    QVERIFY(c.state(u"JvNavPanelButton1"_qs).enabled);
    QVERIFY(!f.session.document().beginCellEdit());

    QVERIFY(f.session.files().toggleReadOnly().ok());
    QVERIFY(!f.session.document().hostsReadOnly());
    QCOMPARE(c.state(u"JvNavPanelButton1"_qs).caption, u"Make ReadOnly?"_qs);
    QVERIFY(!c.state(u"JvNavPanelButton1"_qs).alert);
    QVERIFY(c.state(u"Deleteline3"_qs).enabled);
    QVERIFY(c.state(u"SG"_qs).enabled);
    QVERIFY(!f.shell.busy);
}

void TestSession::toggleTwiceKeepsTableAndBits()
{
    Fixture f;
    writeBytes(f.hosts(), "a b\n");
    f.platform.setBits(f.hosts(), 0x20);
    QVERIFY(f.session.startUp().ok());
    // Changed behind the editor's back: a toggle must not reload the rows.
    writeBytes(f.hosts(), "x y\nz w\n");
    QVERIFY(f.session.files().toggleReadOnly().ok());
    QCOMPARE(f.platform.bits(f.hosts()), quint16(0x21));
    QVERIFY(f.session.document().reloadContents());
    QVERIFY(f.session.files().toggleReadOnly().ok());
    QCOMPARE(f.platform.bits(f.hosts()), quint16(0x20));
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(1));
    QCOMPARE(b(f.session.document().table().address(0)), QByteArray("a"));
}

void TestSession::restoreBackupFollowsTheFile()
{
    Fixture f;
    writeBytes(f.hosts(), "a b\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(!f.session.controls().state(u"MenuItem1"_qs).enabled);
    writeBytes(f.session.appFiles().backupPath(), "a b\n");
    QVERIFY(f.session.document().reloadHosts().ok());
    QVERIFY(f.session.controls().state(u"MenuItem1"_qs).enabled);
}

void TestSession::deleteLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("status");
    QTest::newRow("last of three") << QByteArray("a 1\nb 2\nc 3\n") << 2
                                   << QByteArray("a\t1\r\nb\t2\r\n") << u"2 Lines - Idle"_qs;
    QTest::newRow("first") << QByteArray("a 1\nb 2\n") << 0 << QByteArray("b\t2\r\n")
                           << u"1 Lines - Idle"_qs;
    QTest::newRow("row past the end is clamped")
        << QByteArray("a 1\nb 2\n") << 7 << QByteArray("a\t1\r\n") << u"1 Lines - Idle"_qs;
    QTest::newRow("only row stays, file saved")
        << QByteArray("a  1") << 0 << QByteArray("a\t1\r\n") << u"1 Lines - Idle"_qs;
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
    QVERIFY(
        f.session.document().endCellEdit().ok()); // nothing changed: still written in table form
    QCOMPARE(readBytes(f.hosts()), QByteArray("127.0.0.1\tlocalhost\r\n\t#c\r\n"));
    QVERIFY(!f.session.controls().cellEditing());

    QVERIFY(f.session.document().beginCellEdit());
    f.session.document().setCell(1, Column::Host, "tab\there");
    QVERIFY(f.session.document().endCellEdit().ok());
    QCOMPARE(readBytes(f.hosts()), QByteArray("127.0.0.1\tlocalhost\r\n\t tab\there \r\n"));
}

void TestSession::failedSaveReportsAndQuits()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\nb 2\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(QFile::remove(f.hosts()));
    QVERIFY(QDir().mkpath(f.hosts()));
    f.shell.expectAsk(kDelete, true);
    const Status deleted = f.session.lines().deleteLineCommand(0);
    QVERIFY(!deleted.ok());
    QCOMPARE(deleted.error().message, u"Cannot create file "_qs + f.hosts());
    QVERIFY(QFileInfo(f.hosts()).isDir());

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
    QTest::newRow("no file") << QByteArray() << int(Theme::XPSilver);
    QTest::newRow("Blue") << QByteArray("[Skin]\r\nTheme=Blue\r\n") << int(Theme::XPBlue);
    QTest::newRow("Olive") << QByteArray("[Skin]\nTheme=Olive\n") << int(Theme::XPOlive);
    QTest::newRow("Standard") << QByteArray("[Skin]\nTheme=Standard\n") << int(Theme::Standard);
    QTest::newRow("lower case is unknown")
        << QByteArray("[Skin]\nTheme=blue\n") << int(Theme::XPSilver);
    QTest::newRow("no key") << QByteArray("[Skin]\n") << int(Theme::XPSilver);
    QTest::newRow("not INI text") << QByteArray("\x00\xff\xfe garbage", 12) << int(Theme::XPSilver);
}

void TestSession::themes()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, theme);
    Fixture f;
    writeBytes(f.hosts(), "a 1\n");
    if (!settings.isEmpty())
        writeBytes(f.session.appFiles().settingsPath(), settings);
    QVERIFY(f.session.startUp().ok());
    QCOMPARE(int(f.session.theme()), theme);
    QCOMPARE(QFileInfo::exists(f.session.appFiles().settingsPath()), !settings.isEmpty());
}

void TestSession::cycleFourTimesComesBack()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\n");
    QVERIFY(f.session.startUp().ok());
    QVERIFY(f.session.cycleTheme().ok());
    QCOMPARE(f.session.theme(), Theme::Standard);
    QCOMPARE(readBytes(f.session.appFiles().settingsPath()),
             QByteArray("[Skin]\nTheme=Standard\n"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(f.session.cycleTheme().ok());
    QCOMPARE(f.session.theme(), Theme::XPSilver);
    QCOMPARE(readBytes(f.session.appFiles().settingsPath()), QByteArray("[Skin]\nTheme=Silver\n"));
}

void TestSession::boxesAfterQuitCloseAsCancel()
{
    Fixture f;
    writeBytes(f.hosts(), "a 1\nb 2\n");
    QVERIFY(f.session.startUp().ok());
    f.session.requestQuit();
    // No box is scripted: one shown here would fail the test.
    QVERIFY(!f.session.confirmAction(kDelete));
    QVERIFY(f.session.lines().deleteLineCommand(0).ok());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QCOMPARE(f.shell.quitRequests, 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
