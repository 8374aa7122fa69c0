/*
 * Measures the contrast of the program's text colours against their backgrounds and pins the
 * colours that must not change. The contrast formula is tested first, since the readability tests
 * rely on it. These take pairs of colours from the theme styles and the palettes and hold each
 * pair to the same minimum. The last test goes further and paints a real status bar into an image,
 * then looks at its pixels to see which caption colour ended up where. That needs a widget, so the
 * program runs with a full application object.
 */
#include "app/StatusBar.h"
#include "app/ThemePalette.h"
#include "app/ThemeStyle.h"
#include "system/DesktopColorScheme.h"

#include <QImage>
#include <QTest>

using namespace trellowind;

namespace {

// The ratio WCAG asks of text of ordinary size at level AA.
constexpr double kMinimumContrast = 4.5;

// A theme together with the palette it is tried on; the name starts the names of its rows and so
// must differ from case to case.
struct ThemeCase
{
    const char* name;
    Theme theme;
    QPalette palette;
};

// The standard theme is tried on both palettes. The XP themes are tried on the light one alone, as
// xpThemesKeepTheirColours holds their style to the same colours on other palettes.
QList<ThemeCase> themeCases()
{
    return {{"Standard light", Theme::Standard, lightPalette()},
            {"Standard dark", Theme::Standard, darkPalette()},
            {"XP Blue", Theme::XPBlue, lightPalette()},
            {"XP Olive", Theme::XPOlive, lightPalette()},
            {"XP Silver", Theme::XPSilver, lightPalette()}};
}

} // namespace

class TestThemeColours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrastFormula_data();
    void contrastFormula();
    void themeTextIsReadable_data();
    void themeTextIsReadable();
    void paletteTextIsReadable_data();
    void paletteTextIsReadable();
    void xpThemesKeepTheirColours_data();
    void xpThemesKeepTheirColours();
    void desktopAnswers_data();
    void desktopAnswers();
    void statusCaptionReadsOnTheFill_data();
    void statusCaptionReadsOnTheFill();
};

void TestThemeColours::contrastFormula_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // Known WCAG figures: the extremes, and the grey that just misses 4.5:1 on white.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black, order free") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    // Equal luminance above and below the fraction gives 1, the lowest ratio there is.
    QTest::newRow("same colour") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
    QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.00;
}

void TestThemeColours::contrastFormula()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected figures are rounded to two decimals, so an exact match is not to be had: #777
    // on white comes to about 4.478 against 4.48. A tolerance of 0.01 still keeps that grey below
    // 4.5 and #767676 above it.
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(contrastRatio(a, b))));
}

void TestThemeColours::themeTextIsReadable_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    for (const ThemeCase& c : themeCases()) {
        const ThemeStyle style = ThemeStyle::of(c.theme, c.palette);
        // Returns the new row so that the caller can stream the two colours into it, text first
        // and background second, in the order of the columns.
        const auto row = [&c](const char* what) -> QTestData& {
            return QTest::addRow("%s: %s", c.name, what);
        };
        // The header caption stands over every part of its gradient.
        row("header caption on gradient top") << style.headerText << style.headerTop;
        row("header caption on gradient bottom") << style.headerText << style.headerBottom;
        row("pane caption on pane") << style.paneText << style.pageBackground;
        row("pane caption on hovered button") << style.paneText << style.buttonHover;
        // The same two colours as the caption on the gradient's bottom, so a change to either
        // shows up in both rows.
        row("pressed caption on pressed button") << style.headerText << style.headerBottom;
        // The dialogs' labels on the dialog's background.
        row("dialog text on dialog")
            << c.palette.color(QPalette::WindowText) << style.pageBackground;
    }
}

// Also the body of paletteTextIsReadable, so both tables must name their columns "text" and
// "background".
void TestThemeColours::themeTextIsReadable()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    const double ratio = contrastRatio(text, background);
    // A failure names both colours and the ratio to two decimals, enough to see how far the pair
    // is from the minimum.
    QVERIFY2(
        ratio >= kMinimumContrast,
        qPrintable(u"%1 on %2: %3:1"_qs.arg(text.name(), background.name()).arg(ratio, 0, 'f', 2)));
}

// Each palette gives nine pairs in two colour groups and three colours computed from it, 21 rows,
// so 42 for the two palettes.
void TestThemeColours::paletteTextIsReadable_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    struct Pair
    {
        const char* name;
        QPalette::ColorRole text;
        QPalette::ColorRole background;
    };
    const Pair pairs[] = {
        {"window text", QPalette::WindowText, QPalette::Window},
        {"table text", QPalette::Text, QPalette::Base},
        {"table text, alternate rows", QPalette::Text, QPalette::AlternateBase},
        // A locked table shows on the button face.
        {"table text, locked", QPalette::Text, QPalette::Button},
        {"button caption", QPalette::ButtonText, QPalette::Button},
        {"selected row", QPalette::HighlightedText, QPalette::Highlight},
        {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
        {"placeholder", QPalette::PlaceholderText, QPalette::Base},
        {"link", QPalette::Link, QPalette::Base},
    };
    for (const auto& [scheme, palette] :
         {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        // Inactive holds the colours of a window without the focus, whose text is still there to
        // be read. The disabled group is not tested; WCAG sets no minimum for controls that are
        // disabled.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const char* groupName = group == QPalette::Active ? "active" : "inactive";
            for (const Pair& pair : pairs) {
                QTest::addRow("%s, %s: %s", scheme, groupName, pair.name)
                    << palette.color(group, pair.text) << palette.color(group, pair.background);
            }
        }
        // Drawn by the window itself over the palette's colours.
        QTest::addRow("%s: status caption", scheme)
            << statusCaptionColor(palette) << palette.color(QPalette::Button);
        // The progress fill lies under part of the caption, so this text has a colour of its own,
        // measured against the fill and not against the button face.
        QTest::addRow("%s: status caption on the progress fill", scheme)
            << statusCaptionOnFillColor(palette) << statusFillColor(palette);
        QTest::addRow("%s: error message", scheme)
            << errorTextColor(palette) << palette.color(QPalette::Window);
    }
}

void TestThemeColours::paletteTextIsReadable()
{
    // QFETCH looks up the row of the test that is running, not of the function it stands in, so
    // the shared body reads this test's table.
    themeTextIsReadable();
}

void TestThemeColours::xpThemesKeepTheirColours_data()
{
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QStringList>("colours"); // top, bottom, caption, pane, hover, border, text
    // As the themes always looked, but for the two colours raised to 4.5:1 (XP Blue's gradient
    // top, once #5a8ee6, and XP Olive's header caption, once white).
    QTest::newRow("XP Blue") << Theme::XPBlue
                             << QStringList{u"#3071e0"_qs, u"#2a58c0"_qs, u"#ffffff"_qs,
                                            u"#d6e4fa"_qs, u"#ffe39c"_qs, u"#1e46a0"_qs,
                                            u"#000000"_qs};
    QTest::newRow("XP Olive") << Theme::XPOlive
                              << QStringList{u"#b4c48c"_qs, u"#7a8e4e"_qs, u"#141a08"_qs,
                                             u"#eef1dc"_qs, u"#ffe39c"_qs, u"#60723a"_qs,
                                             u"#000000"_qs};
    QTest::newRow("XP Silver") << Theme::XPSilver
                               << QStringList{u"#fbfbfd"_qs, u"#9ea3bd"_qs, u"#1e2238"_qs,
                                              u"#dcdfe9"_qs, u"#ffe39c"_qs, u"#7a7f9a"_qs,
                                              u"#000000"_qs};
}

void TestThemeColours::xpThemesKeepTheirColours()
{
    QFETCH(Theme, theme);
    QFETCH(QStringList, colours);
    // Whatever the desktop's palette: an XP theme is the same on a light and a dark desktop.
    for (const QPalette& palette : {lightPalette(), darkPalette(), QPalette()}) {
        // Built anew for each palette, the empty default one included, so any colour taken from
        // the palette would differ in at least one round.
        const ThemeStyle style = ThemeStyle::of(theme, palette);
        // The order must be that of the "colours" column, as the lists are compared entry by
        // entry. QColor::name() writes #rrggbb in lower case, so the expected values have to be
        // lower case too.
        const QStringList seen{style.headerTop.name(),   style.headerBottom.name(),
                               style.headerText.name(),  style.pageBackground.name(),
                               style.buttonHover.name(), style.border.name(),
                               style.paneText.name()};
        QCOMPARE(seen, colours);
    }
}

// The desktop's answer comes either as a name or as the portal's number, where 1 is dark and 2 is
// light. Each row gives both forms with the answer expected from each.
void TestThemeColours::desktopAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("portalValue");
    QTest::addColumn<ColorScheme>("fromName");
    QTest::addColumn<ColorScheme>("fromPortal");
    QTest::newRow("dark") << u"dark"_qs << 1 << ColorScheme::Dark << ColorScheme::Dark;
    // The capital letter is deliberate: the case of the name must not matter.
    QTest::newRow("light") << u"Light"_qs << 2 << ColorScheme::Light << ColorScheme::Light;
    QTest::newRow("no preference")
        << u""_qs << 0 << ColorScheme::NoPreference << ColorScheme::NoPreference;
    // A value from a later version of the setting is no preference, not dark.
    QTest::newRow("unknown") << u"sepia"_qs << 3 << ColorScheme::NoPreference
                             << ColorScheme::NoPreference;
}

void TestThemeColours::desktopAnswers()
{
    QFETCH(QString, name);
    QFETCH(int, portalValue);
    QFETCH(ColorScheme, fromName);
    QFETCH(ColorScheme, fromPortal);
    // A name that yields no value and one that yields NoPreference count as the same here, so this
    // test does not tell the two apart.
    QCOMPARE(colorSchemeFromName(name).value_or(ColorScheme::NoPreference), fromName);
    QCOMPARE(colorSchemeFromPortalValue(uint(portalValue)), fromPortal);
}

void TestThemeColours::statusCaptionReadsOnTheFill_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
    // A desktop whose highlighted text is its highlight's own blue: the caption takes black or
    // white over the fill instead.
    QPalette clash = lightPalette();
    // Both roles get one colour, a contrast of 1:1, so a caption that simply took the highlighted
    // text's colour would vanish. Without a group, setColor changes all the colour groups, so it
    // does not matter which one the bar paints with.
    clash.setColor(QPalette::HighlightedText, QColor(0x30, 0x8c, 0xc6));
    clash.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    QTest::newRow("highlighted text unreadable") << clash;
}

void TestThemeColours::statusCaptionReadsOnTheFill()
{
    QFETCH(QPalette, palette);
    // Half done, under a caption wide enough to lie on both the fill and the rest.
    StatusBar bar;
    bar.setPalette(palette);
    bar.resize(400, 24);
    bar.setCaption(u"Downloading MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"_qs);
    bar.setLimit(100);
    // 50 of 100 on a bar 400 pixels wide puts the edge of the fill near x = 200.
    bar.setPosition(50);
    const QRect filled = bar.fillRect();
    // Leaves 50 pixels either way for margins, yet makes sure that there is a wide strip on both
    // sides of the edge to look at.
    QVERIFY(filled.width() > 150 && filled.width() < 250);
    // grab() paints the widget without showing it on a screen. The loop below uses widget
    // coordinates as image coordinates, which holds at a device pixel ratio of 1.
    const QImage shot = bar.grab().toImage();
    const QColor onFill = statusCaptionOnFillColor(palette);
    const QColor onRest = statusCaptionColor(palette);
    // Also asks this of the clashing palette, where the readable colour has to come from somewhere
    // other than the highlighted text.
    QVERIFY(contrastRatio(onFill, statusFillColor(palette)) >= kMinimumContrast);
    int fillText = 0;
    int restText = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Only exact matches count. The smoothed edges of letters are mixtures of text and
            // background, so the counts rest on the solid insides of the strokes.
            const QColor seen = shot.pixelColor(x, y);
            const bool inFill = filled.contains(x, y);
            // The caption over the fill is never the colour that is unreadable there.
            if (inFill && seen == onRest && onRest != onFill)
                QFAIL(qPrintable(u"blue caption over the fill at %1,%2"_qs.arg(x).arg(y)));
            fillText += inFill && seen == onFill ? 1 : 0;
            restText += !inFill && seen == onRest ? 1 : 0;
        }
    }
    // One solid pixel on each side is enough. None would mean that the caption missed that side or
    // was painted there in another colour.
    QVERIFY(fillText > 0);
    QVERIFY(restText > 0);
    // Where the fill is under no text, it is the fill's one colour, not a gradient.
    QCOMPARE(shot.pixelColor(filled.left() + 2, filled.top() + 1), statusFillColor(palette));
}

QTEST_MAIN(TestThemeColours)
#include "test_theme_colours.moc"
