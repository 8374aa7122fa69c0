// The window among the desktop's other programs: files dropped on it, its place kept between
// runs, and the help document opened in the browser.
#include "app/FileDrop.h"
#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "app/WidgetShell.h"
#include "common/IniFile.h"
#include "io/SettingsFile.h"
#include "session/EditorSession.h"
#include "session/HelpFile.h"
#include "session/WindowPlacement.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

const QString kReplace = u"Press OK to Replace Your Hosts File."_qs;
const QString kMerge = u"Press OK make changes to your Hosts file.\r\n"
                       "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;
const QString kAppend = u"Press OK make changes to Append file to your Hosts file."_qs;

// The real window over a hosts file under `root`, with scripted prompts; a second one over the
// same root is the program's next run.
struct Window
{
    explicit Window(const QString& root, bool readOnly = false)
        : platform(root), session(platform, shell)
    {
        if (!QFile::exists(platform.hostsFile()))
            writeBytes(platform.hostsFile(), "127.0.0.1 localhost\n127.0.0.1 keep.example\n");
        QVERIFY(platform.setReadOnly(platform.hostsFile(), readOnly).ok());
        window = std::make_unique<MainWindow>(session, nullptr, MainWindow::Options{96.0});
        window->formCreate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QByteArray file() const { return readBytes(platform.hostsFile()); }

    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    std::unique_ptr<MainWindow> window;
};

// Drops `urls` on the window over the middle of the table, as the window system hands a drop
// to the window (the table takes none of its own).
void drop(MainWindow& window, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = window.grid()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &dropped);
    QVERIFY(dropped.isAccepted());
}

// Answers the drop's menu once it opens: picks the item `caption`, or closes the menu when it
// is empty. `answered` turns true once the menu was answered and what it ran has ended.
void answerDropMenu(const QString& caption, bool& answered, QStringList& items)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, caption, &answered, &items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != QLatin1StringView(FileDrop::kMenuName))
            return;
        timer->deleteLater();
        timer->stop();
        for (QAction* action : menu->actions())
            items << action->text();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            chosen = action->text() == caption ? action : chosen;
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        // The import runs after this returns, inside the drop's own handler: answered is
        // read once that handler has ended.
        QTimer::singleShot(0, [&answered] { answered = true; });
    });
    timer->start();
}

void writeSettings(const QString& path, const QByteArray& bytes)
{
    writeBytes(path, bytes);
}

} // namespace

class TestWindowDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropOffersTheImports_data();
    void dropOffersTheImports();
    void dropRefused_data();
    void dropRefused();
    void placementFitsOnScreens_data();
    void placementFitsOnScreens();
    void placementKeptOnClose();
    void placementRestored_data();
    void placementRestored();
    void helpButtonOpensTheDocument();
    void noBrowserSaysWhereTheDocumentIs_data();
    void noBrowserSaysWhereTheDocumentIs();
};

void TestWindowDesktop::dropOffersTheImports_data()
{
    QTest::addColumn<QString>("item");     // chosen in the drop's menu; empty: Escape
    QTest::addColumn<QString>("question"); // the import's own confirmation
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after"); // the hosts file afterwards
    const QByteArray before = "127.0.0.1 localhost\n127.0.0.1 keep.example\n";
    QTest::newRow("replace") << u"Replace Hosts File"_qs << kReplace << true
                             << QByteArray("0.0.0.0 dropped.example\n");
    // Re-addressed to the blocking address, sorted.
    QTest::newRow("merge") << u"Merge Hosts File"_qs << kMerge << true
                           << QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\tdropped.example\n"
                                         "127.0.0.1\tkeep.example\n");
    QTest::newRow("append") << u"Append Hosts File"_qs << kAppend << true
                            << before + "0.0.0.0 dropped.example\n";
    QTest::newRow("replace cancelled") << u"Replace Hosts File"_qs << kReplace << false << before;
    QTest::newRow("menu closed") << QString() << QString() << false << before;
}

void TestWindowDesktop::dropOffersTheImports()
{
    QFETCH(QString, item);
    QFETCH(QString, question);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    Window w(dir.path());
    const QString dropped = dir.filePath(u"downloads/dropped hosts.txt"_qs);
    writeBytes(dropped, "0.0.0.0 dropped.example\n");
    if (!question.isEmpty())
        w.shell.expectAsk(question, ok);
    bool answered = false;
    QStringList items;
    answerDropMenu(item, answered, items);
    drop(*w.window, {QUrl::fromLocalFile(dropped)});
    QTRY_VERIFY(answered);
    QCOMPARE(items, (QStringList{u"Replace Hosts File"_qs, u"Merge Hosts File"_qs,
                                 u"Append Hosts File"_qs}));
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.file(), after);
    // No file dialog was asked (the scripted shell fails on one); the dropped file is the one
    // the Import menu's dialog offers next, once an import took it.
    QCOMPARE(w.session.files().openFileName(), item.isEmpty() ? QString() : dropped);
    QVERIFY(!w.session.quitRequested());
    // The Import menu asks for its file again: the dropped one was for that one import.
    w.shell.expectOpenFile(std::nullopt);
    w.window->menu(u"PopupImport"_qs)->findChild<QAction*>(u"ReplaceHostsFile1"_qs)->trigger();
    QVERIFY(w.shell.allShown());
    QCOMPARE(w.file(), after);
}

void TestWindowDesktop::dropRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message"); // %1: the temporary directory
    QTest::newRow("folder") << u"folder"_qs
                            << u"A folder cannot be imported. Drop one file: %1/downloads"_qs;
    QTest::newRow("two files") << u"two files"_qs << u"Drop one file at a time to import it."_qs;
    QTest::newRow("web address")
        << u"web"_qs
        << u"Only a file on this computer can be imported: https://example.org/hosts"_qs;
    QTest::newRow("file on another machine")
        << u"remote"_qs << u"Only a file on this computer can be imported: file://server/hosts"_qs;
    QTest::newRow("missing file") << u"missing"_qs << u"Cannot open file %1/downloads/gone"_qs;
    QTest::newRow("read-only hosts file")
        << u"read-only"_qs
        << u"\"Import Options...\" is not available: the hosts file is read-only (read-only "
           "makes it writeable)"_qs;
    // As a list update leaves it while it runs.
    QTest::newRow("download running")
        << u"transfer"_qs << u"A file cannot be imported while a download is running."_qs;
    QTest::newRow("MemoPad") << u"MemoPad"_qs
                             << u"Leave MemoPad or Whitelist mode first: a file is imported "
                                "into the table."_qs;
    QTest::newRow("Whitelist mode") << u"Whitelist"_qs
                                    << u"Leave MemoPad or Whitelist mode first: a file is "
                                       "imported into the table."_qs;
}

void TestWindowDesktop::dropRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Window w(dir.path(), what == u"read-only"_qs);
    const QString file = dir.filePath(u"downloads/hosts.txt"_qs);
    writeBytes(file, "0.0.0.0 dropped.example\n");
    if (what == u"MemoPad"_qs)
        w.window->menu(u"PopupMemopad"_qs)->findChild<QAction*>(u"MenuItem22"_qs)->trigger();
    if (what == u"Whitelist"_qs)
        w.window->menu(u"PopupWhitelist"_qs)->findChild<QAction*>(u"MenuItem30"_qs)->trigger();
    if (what == u"transfer"_qs)
        w.session.transfer().setOtherTransfer([] {});
    const QByteArray before = w.file();
    QList<QUrl> urls{QUrl::fromLocalFile(file)};
    if (what == u"folder"_qs)
        urls = {QUrl::fromLocalFile(dir.filePath(u"downloads"_qs))};
    if (what == u"two files"_qs)
        urls << QUrl::fromLocalFile(w.platform.hostsFile());
    if (what == u"web"_qs)
        urls = {QUrl(u"https://example.org/hosts"_qs)};
    if (what == u"remote"_qs)
        urls = {QUrl(u"file://server/hosts"_qs)};
    if (what == u"missing"_qs)
        urls = {QUrl::fromLocalFile(dir.filePath(u"downloads/gone"_qs))};
    w.shell.expectMessage(message.contains(u"%1"_qs) ? message.arg(dir.path()) : message);
    // A menu opened in spite of the refusal is closed, and shows up in `items`.
    bool answered = false;
    QStringList items;
    answerDropMenu(QString(), answered, items);
    drop(*w.window, urls);
    QTRY_COMPARE(w.shell.pending(), std::size_t(0));
    QTest::qWait(20);
    QVERIFY(items.isEmpty());
    QCOMPARE(w.file(), before);
    QVERIFY(!w.session.quitRequested());
    const QList<QWidget*> popups = QApplication::topLevelWidgets();
    for (QWidget* popup : popups) {
        if (popup->objectName() == QLatin1StringView(FileDrop::kMenuName))
            QVERIFY(!popup->isVisible());
    }
}

void TestWindowDesktop::placementFitsOnScreens_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("fits");
    // Two screens side by side, the right one smaller and lower, as a laptop beside a monitor.
    QTest::newRow("on the first") << QRect(10, 10, 700, 560) << true;
    QTest::newRow("filling the first") << QRect(0, 0, 1920, 1050) << true;
    QTest::newRow("on the second") << QRect(2000, 300, 700, 560) << true;
    QTest::newRow("across both") << QRect(1800, 300, 700, 560) << false;
    QTest::newRow("larger than the second") << QRect(1920, 200, 1400, 900) << false;
    QTest::newRow("above the second") << QRect(2000, 100, 700, 560) << false;
    QTest::newRow("left of every screen") << QRect(-800, 10, 700, 560) << false;
    QTest::newRow("where a third screen was") << QRect(4000, 10, 700, 560) << false;
    QTest::newRow("no size") << QRect(10, 10, 0, 0) << false;
}

void TestWindowDesktop::placementFitsOnScreens()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, fits);
    const QList<QRect> screens{QRect(0, 0, 1920, 1050), QRect(1920, 200, 1366, 738)};
    QCOMPARE(fitsOnScreens(geometry, screens), fits);
}

void TestWindowDesktop::placementKeptOnClose()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(u"app/Trellowind.ini"_qs);
    // Other lines of the settings file stay as they are.
    writeSettings(settings, "; mine\r\n[Skin]\r\nTheme=Blue\r\n");
    {
        Window w(dir.path());
        w.window->setGeometry(QRect(30, 20, 700, 570));
        w.window->close();
    }
    const Result<IniFile> ini = loadIniFile(settings);
    QVERIFY(ini.ok());
    QCOMPARE(ini->value(u"Skin"_qs, u"Theme"_qs, {}), u"Blue"_qs);
    QVERIFY(ini->toText().startsWith(u"; mine"_qs));
    const auto kept = loadWindowPlacement(AppFiles(dir.filePath(u"app/"_qs)));
    QVERIFY(kept);
    QCOMPARE(*kept, (WindowPlacement{QRect(30, 20, 700, 570), false}));

    // Maximised: kept so, with the size it goes back to.
    {
        Window w(dir.path());
        QCOMPARE(w.window->geometry(), QRect(30, 20, 700, 570));
        w.window->showMaximized();
        QTRY_VERIFY(w.window->isMaximized());
        w.window->close();
    }
    QCOMPARE(*loadWindowPlacement(AppFiles(dir.filePath(u"app/"_qs))),
             (WindowPlacement{QRect(30, 20, 700, 570), true}));
    {
        Window w(dir.path());
        QVERIFY(w.window->isMaximized());
        w.window->showNormal();
        QTRY_COMPARE(w.window->geometry(), QRect(30, 20, 700, 570));
    }
}

void TestWindowDesktop::placementRestored_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("restored"); // else the design's size, in the middle of the screen
    QTest::newRow("fits") << QByteArray("[Window]\nLeft=25\nTop=15\nWidth=720\nHeight=575\n")
                          << true;
    QTest::newRow("off every screen")
        << QByteArray("[Window]\nLeft=5000\nTop=15\nWidth=720\nHeight=575\n") << false;
    QTest::newRow("larger than the screen")
        << QByteArray("[Window]\nLeft=0\nTop=0\nWidth=3000\nHeight=2000\n") << false;
    QTest::newRow("not a number") << QByteArray(
                                         "[Window]\nLeft=25\nTop=15\nWidth=wide\nHeight=575\n")
                                  << false;
    QTest::newRow("a value missing")
        << QByteArray("[Window]\nLeft=25\nTop=15\nWidth=720\n") << false;
    QTest::newRow("none kept") << QByteArray("[Skin]\nTheme=Blue\n") << false;
}

void TestWindowDesktop::placementRestored()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, restored);
    QTemporaryDir dir;
    writeSettings(dir.filePath(u"app/Trellowind.ini"_qs), settings);
    Window w(dir.path());
    if (restored) {
        QCOMPARE(w.window->geometry(), QRect(25, 15, 720, 575));
        return;
    }
    QVERIFY(w.window->width() < 720);
    // In the middle of the screen, give or take the frame.
    const QPoint off = w.window->geometry().center() -
                       QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2(off.manhattanLength() <= 8, qPrintable(QString::number(off.manhattanLength())));
    QVERIFY(!w.window->isMaximized());
}

void TestWindowDesktop::helpButtonOpensTheDocument()
{
    QTemporaryDir dir;
    FakePlatform platform(dir.path());
    const QString help = installedHelpFile(platform.programDir());
    writeBytes(help, "<!DOCTYPE html><title>Help</title>");
    Window w(dir.path());
    w.window->navigationPane()->setCurrentIndex(4);
    auto* button = w.window->findChild<QPushButton*>(u"JvNavPanelButton19"_qs);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(w.shell.opened, QStringList{help});
}

void TestWindowDesktop::noBrowserSaysWhereTheDocumentIs_data()
{
    QTest::addColumn<int>("openerExit"); // the desktop's opener's exit status
    QTest::addColumn<bool>("told");
    QTest::newRow("opened") << 0 << false;
    // xdg-open: 3, no program found for the file; 4, the program failed.
    QTest::newRow("no browser") << 3 << true;
    QTest::newRow("browser failed") << 4 << true;
}

void TestWindowDesktop::noBrowserSaysWhereTheDocumentIs()
{
    QFETCH(int, openerExit);
    QFETCH(bool, told);
    QTemporaryDir dir;
    // The desktop's opener, as this machine would have it: it only answers with its status.
    const QString opener = dir.filePath(u"bin/xdg-open"_qs);
    writeBytes(opener, "#!/bin/sh\nexit " + QByteArray::number(openerExit) + "\n");
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath(u"bin"_qs)));
    const QString help = u"/usr/share/doc/trellowind/trellowind.html"_qs;
    QString shown;
    auto* watch = new QTimer;
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    watch->start();
    WidgetShell shell;
    shell.openWithDesktop(help);
    // The opener ends on its own time; a box, when there is one, follows it.
    QTest::qWait(400);
    qputenv("PATH", path);
    delete watch;
    QCOMPARE(shown,
             told ? u"Open /usr/share/doc/trellowind/trellowind.html in a browser"_qs : QString());
}

QTEST_MAIN(TestWindowDesktop)
#include "test_window_desktop.moc"
