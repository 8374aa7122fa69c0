#include "app/HostGrid.h"
#include "app/MainWindow.h"
#include "app/ManageListsDialog.h"
#include "app/StatusBar.h"
#include "app/ThemePalette.h"
#include "app/ThemeStyle.h"
#include "session/EditorSession.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"
#include "system/DesktopColorScheme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The desktop's answer as a test says it, with no session bus.
class SaidColorScheme : public ColorSchemeSource
{
public:
    ColorScheme colorScheme() const override { return m_scheme; }
    void say(ColorScheme scheme)
    {
        m_scheme = scheme;
        Q_EMIT changed();
    }

private:
    ColorScheme m_scheme = ColorScheme::NoPreference;
};

// The real window in a stored theme, on a desktop that says what the test tells it.
struct Window
{
    explicit Window(const QByteArray& theme, ColorScheme scheme)
        : platform(dir.path()), session(platform, shell)
    {
        writeBytes(platform.hostsFile(), "127.0.0.1 localhost\n0.0.0.0 ads.example\n");
        const QString settings = session.appFiles().settingsPath();
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        if (!theme.isEmpty()) // none: a new installation, with no settings file yet
            writeBytes(settings, "[Skin]\nTheme=" + theme + "\n");
        desktop.say(scheme);
        window = std::make_unique<MainWindow>(
            session, nullptr, MainWindow::Options{.dpi = 96.0, .colorScheme = &desktop});
        window->formCreate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Window()
    {
        // The palette is the application's: the next case starts from the platform's own.
        window.reset();
        QApplication::setPalette(QPalette());
    }

    // What a person sees: the table's empty area, below its rows, and the pane's page.
    QColor tableBackground() const
    {
        QWidget* viewport = window->grid()->viewport();
        return viewport->grab().toImage().pixelColor(viewport->width() / 2, viewport->height() - 4);
    }
    QColor paneBackground() const
    {
        QToolBox* pane = window->navigationPane();
        return pane->grab().toImage().pixelColor(pane->width() / 2, pane->height() / 2);
    }
    QColor dialogBackground() const
    {
        window->manageLists();
        ManageListsDialog* dialog = window->listsDialog();
        const QColor seen = dialog->grab().toImage().pixelColor(2, 2);
        dialog->hide();
        return seen;
    }

    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
    SaidColorScheme desktop;
    std::unique_ptr<MainWindow> window;
};

bool looksDark(const QColor& color)
{
    return relativeLuminance(color) < 0.05;
}

} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void standardFollowsTheDesktop_data();
    void standardFollowsTheDesktop();
    void followsAChangeWhileRunning();
    void xpThemesStayLight_data();
    void xpThemesStayLight();
    void cyclingLeavesAndReturnsToDark();
    void nothingClipped_data();
    void nothingClipped();
    void iconsSharpAtTwiceTheScale();
};

void TestAppearance::initTestCase()
{
    // The window's pictures, for the icon case run on its own.
    Q_INIT_RESOURCE(app);
}

void TestAppearance::standardFollowsTheDesktop_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("desktop says dark") << QByteArray("Standard") << ColorScheme::Dark << true;
    QTest::newRow("desktop says light") << QByteArray("Standard") << ColorScheme::Light << false;
    // No portal: the platform theme's palette decides, and the offscreen one is light.
    QTest::newRow("no answer") << QByteArray("Standard") << ColorScheme::NoPreference << false;
    // The first start of a new installation looks like the desktop too.
    QTest::newRow("new installation, dark desktop") << QByteArray() << ColorScheme::Dark << true;
    QTest::newRow("new installation, light desktop") << QByteArray() << ColorScheme::Light << false;
}

void TestAppearance::standardFollowsTheDesktop()
{
    QFETCH(QByteArray, stored);
    QFETCH(ColorScheme, scheme);
    QFETCH(bool, dark);
    Window w(stored, scheme);
    QCOMPARE(w.window->appliedTheme(), Theme::Standard);
    QCOMPARE(w.window->darkApplied(), dark);
    QCOMPARE(isDarkPalette(QApplication::palette()), dark);
    QCOMPARE(looksDark(w.tableBackground()), dark);
    QCOMPARE(looksDark(w.paneBackground()), dark);
    QCOMPARE(looksDark(w.dialogBackground()), dark);
    // A dialog made later, a message box say, takes the same palette.
    QDialog later;
    QCOMPARE(isDarkPalette(later.palette()), dark);
    // The table's text reads on what it is drawn on.
    const QPalette table = w.window->grid()->palette();
    QVERIFY(contrastRatio(table.color(QPalette::Text), table.color(QPalette::Base)) >= 4.5);
}

void TestAppearance::followsAChangeWhileRunning()
{
    Window w("Standard", ColorScheme::Light);
    const QColor lightTable = w.tableBackground();
    const QColor lightPane = w.paneBackground();
    const QString lightSheet = w.window->navigationPane()->styleSheet();
    QVERIFY(!looksDark(lightTable));

    w.desktop.say(ColorScheme::Dark);
    QVERIFY(w.window->darkApplied());
    QVERIFY(looksDark(w.tableBackground()));
    QVERIFY(looksDark(w.paneBackground()));
    QVERIFY(looksDark(w.dialogBackground()));
    QVERIFY(w.window->navigationPane()->styleSheet() != lightSheet);

    // And back, to exactly what it was.
    w.desktop.say(ColorScheme::Light);
    QVERIFY(!w.window->darkApplied());
    QCOMPARE(w.tableBackground(), lightTable);
    QCOMPARE(w.paneBackground(), lightPane);
    QCOMPARE(w.window->navigationPane()->styleSheet(), lightSheet);
    QVERIFY(!looksDark(w.dialogBackground()));
}

void TestAppearance::xpThemesStayLight_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<Theme>("theme");
    QTest::newRow("Blue") << QByteArray("Blue") << Theme::XPBlue;
    QTest::newRow("Olive") << QByteArray("Olive") << Theme::XPOlive;
    QTest::newRow("Silver") << QByteArray("Silver") << Theme::XPSilver;
}

void TestAppearance::xpThemesStayLight()
{
    QFETCH(QByteArray, setting);
    QFETCH(Theme, theme);
    QColor lightTable;
    QColor lightPane;
    {
        Window w(setting, ColorScheme::Light);
        lightTable = w.tableBackground();
        lightPane = w.paneBackground();
    }
    Window w(setting, ColorScheme::Dark);
    QCOMPARE(w.window->appliedTheme(), theme);
    QVERIFY(!w.window->darkApplied());
    QCOMPARE(w.window->navigationPane()->styleSheet(),
             ThemeStyle::of(theme, lightPalette()).navigationStyleSheet());
    QCOMPARE(w.tableBackground(), lightTable);
    QCOMPARE(w.paneBackground(), lightPane);
    // A change of the desktop's mind changes nothing either.
    w.desktop.say(ColorScheme::Light);
    w.desktop.say(ColorScheme::Dark);
    QCOMPARE(w.tableBackground(), lightTable);
}

void TestAppearance::cyclingLeavesAndReturnsToDark()
{
    Window w("Silver", ColorScheme::Dark);
    QVERIFY(!w.window->darkApplied());
    w.window->cycleTheme(); // Silver -> Standard
    QCOMPARE(w.window->appliedTheme(), Theme::Standard);
    QVERIFY(looksDark(w.tableBackground()));
    w.window->cycleTheme(); // Standard -> Blue
    QVERIFY(!looksDark(w.tableBackground()));
    QVERIFY(!looksDark(w.paneBackground()));
}

void TestAppearance::nothingClipped_data()
{
    QTest::addColumn<double>("dpi");
    QTest::newRow("96 dpi") << 96.0;
    QTest::newRow("120 dpi, large fonts") << 120.0;
    QTest::newRow("192 dpi, large fonts") << 192.0;
}

void TestAppearance::nothingClipped()
{
    QFETCH(double, dpi);
    QTemporaryDir dir;
    FakePlatform platform(dir.path());
    writeBytes(platform.hostsFile(), "127.0.0.1 localhost\n");
    ScriptedShell shell;
    EditorSession session(platform, shell);
    MainWindow window(session, nullptr, MainWindow::Options{.dpi = dpi, .colorScheme = nullptr});
    window.formCreate();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A row and the status bar hold a line of their font; every button of the open page is at
    // least as tall as its caption and icon ask.
    HostGrid* grid = window.grid();
    QVERIFY(grid->rowHeight(0) >= grid->fontMetrics().height());
    QVERIFY(window.statusBar()->height() >= window.statusBar()->fontMetrics().height());
    const QList<QPushButton*> buttons =
        window.navigationPane()->currentWidget()->findChildren<QPushButton*>();
    QVERIFY(!buttons.isEmpty());
    for (QPushButton* button : buttons) {
        if (button->isVisible())
            QVERIFY2(button->height() >= button->sizeHint().height(),
                     qPrintable(button->objectName()));
    }
}

void TestAppearance::iconsSharpAtTwiceTheScale()
{
    // Every bundled icon is drawn from its SVG at the screen's pixel density, not stretched.
    QDirIterator icons(u":/icons"_qs);
    int seen = 0;
    while (icons.hasNext()) {
        const QString path = icons.next();
        QVERIFY2(path.endsWith(u".svg"_qs), qPrintable(path));
        const QPixmap pixmap = QIcon(path).pixmap(QSize(22, 22), 2.0);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QCOMPARE(pixmap.size(), QSize(44, 44));
        ++seen;
    }
    QVERIFY(seen > 10);
}

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
