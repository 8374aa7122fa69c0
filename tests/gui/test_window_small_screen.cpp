// The first window on a screen smaller than the design's window: twice the scale on a
// 1600x1000 screen leaves 800x500 to lay out in. The screen is the offscreen platform's, sized
// by a configuration this program writes before the application starts.
#include "app/MainWindow.h"
#include "app/StatusBar.h"
#include "session/EditorSession.h"
#include "session/WindowPlacement.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

class TestWindowSmallScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstWindowGeometry_data();
    void firstWindowGeometry();
    void firstWindowFitsTheScreen();
};

void TestWindowSmallScreen::firstWindowGeometry_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("fits: in the middle")
        << QSize(600, 400) << QRect(0, 0, 800, 600) << QRect(100, 100, 600, 400);
    // 2x on 1600x1000, a panel at the top: the design's window is taller than the screen.
    QTest::newRow("too tall") << QSize(659, 552) << QRect(0, 27, 800, 473)
                              << QRect(70, 27, 659, 473);
    QTest::newRow("too wide and tall")
        << QSize(1400, 900) << QRect(0, 0, 800, 500) << QRect(0, 0, 800, 500);
    QTest::newRow("second screen")
        << QSize(659, 552) << QRect(1920, 200, 800, 500) << QRect(1990, 200, 659, 500);
}

void TestWindowSmallScreen::firstWindowGeometry()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(trellowind::firstWindowGeometry(wanted, available), placed);
}

void TestWindowSmallScreen::firstWindowFitsTheScreen()
{
    QTemporaryDir dir;
    FakePlatform platform(dir.path());
    ScriptedShell shell;
    EditorSession session(platform, shell);
    writeBytes(platform.hostsFile(), "127.0.0.1 localhost\n0.0.0.0 ads.example\n");
    MainWindow window(session, nullptr, MainWindow::Options{96.0});
    window.formCreate();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(available.size(), QSize(800, 500));
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(u"%1,%2 %3x%4"_qs.arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height())));
    // The grid and the status bar are inside the window, not cut off below the screen.
    QVERIFY(window.rect().contains(window.statusBar()->geometry()));
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(u"screen.json"_qs);
    writeBytes(config, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800,
        "height": 500, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
    qputenv("QT_QPA_PLATFORM", (u"offscreen:configfile="_qs + config).toUtf8());
    QApplication app(argc, argv);
    TestWindowSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_small_screen.moc"
