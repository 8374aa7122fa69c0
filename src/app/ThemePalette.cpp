/*
 * Builds the two fixed palettes and does the colour arithmetic that tells dark from light and
 * readable from unreadable. lightPalette and darkPalette each hand one flat set of colours to
 * makePalette, which spreads it over Qt's colour groups. The status and error colours instead
 * start from a palette the caller passes, which need not be one of these two: they judge it by
 * luminance, through isDarkPalette and contrastRatio. No state is kept between calls.
 */
#include "app/ThemePalette.h"

#include <cmath>

namespace trellowind {

namespace {

// One colour per palette role, plus two for the disabled state. A new field has no effect until
// makePalette sets it on a role.
struct PaletteColors
{
    // The initializers below name these fields and must follow this order. A field left out there
    // still compiles and becomes an invalid QColor.
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight,
        highlightedText, toolTipBase, toolTipText, placeholder, link, linkVisited, brightText,
        light, midlight, mid, dark, shadow, disabledText, disabledHighlight;
};

QPalette makePalette(const PaletteColors& c)
{
    QPalette p;
    // All three groups first get the same colours, Disabled included. The greyed colours therefore
    // have to be set after this loop, or it would overwrite them.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, c.windowText);
        p.setColor(group, QPalette::Base, c.base);
        p.setColor(group, QPalette::AlternateBase, c.alternateBase);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, c.buttonText);
        p.setColor(group, QPalette::Highlight, c.highlight);
        p.setColor(group, QPalette::HighlightedText, c.highlightedText);
        p.setColor(group, QPalette::ToolTipBase, c.toolTipBase);
        p.setColor(group, QPalette::ToolTipText, c.toolTipText);
        p.setColor(group, QPalette::PlaceholderText, c.placeholder);
        p.setColor(group, QPalette::Link, c.link);
        p.setColor(group, QPalette::LinkVisited, c.linkVisited);
        p.setColor(group, QPalette::BrightText, c.brightText);
        p.setColor(group, QPalette::Light, c.light);
        p.setColor(group, QPalette::Midlight, c.midlight);
        p.setColor(group, QPalette::Mid, c.mid);
        p.setColor(group, QPalette::Dark, c.dark);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    // Greyed captions are meant to read as unavailable: they are the one text below 4.5:1.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.disabledHighlight);
    return p;
}

// Undoes the sRGB transfer curve for one channel from 0 to 1, giving linear light that can be
// weighted and summed. Near black the curve is a straight line, above that a power: 0x80, about
// 0.502, becomes about 0.216, far less than half the light.
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

QPalette lightPalette()
{
    return makePalette({
        .window = QColor(0xef, 0xef, 0xef),
        .windowText = Qt::black,
        .base = Qt::white,
        .alternateBase = QColor(0xf7, 0xf7, 0xf7),
        .text = Qt::black,
        .button = QColor(0xef, 0xef, 0xef),
        .buttonText = Qt::black,
        .highlight = QColor(0x2a, 0x6c, 0xb0),
        .highlightedText = Qt::white,
        .toolTipBase = QColor(0xff, 0xff, 0xdc),
        .toolTipText = Qt::black,
        .placeholder = QColor(0x6e, 0x6e, 0x6e),
        .link = QColor(0x0b, 0x57, 0xd0),
        .linkVisited = QColor(0x6a, 0x1b, 0x9a),
        .brightText = Qt::white,
        .light = Qt::white,
        .midlight = QColor(0xca, 0xca, 0xca),
        .mid = QColor(0xb8, 0xb8, 0xb8),
        .dark = QColor(0x9f, 0x9f, 0x9f),
        .shadow = QColor(0x76, 0x76, 0x76),
        .disabledText = QColor(0x8c, 0x8c, 0x8c),
        .disabledHighlight = QColor(0x91, 0x91, 0x91),
    });
}

QPalette darkPalette()
{
    // Base (0x1e) is darker than Window (0x2b), and Button (0x35) lighter than both. Mid is
    // lighter than Base because ThemeStyle::of draws the Standard theme's borders in Mid around a
    // pane filled with Base.
    return makePalette({
        .window = QColor(0x2b, 0x2b, 0x2b),
        .windowText = QColor(0xe6, 0xe6, 0xe6),
        .base = QColor(0x1e, 0x1e, 0x1e),
        .alternateBase = QColor(0x26, 0x26, 0x26),
        .text = QColor(0xe6, 0xe6, 0xe6),
        .button = QColor(0x35, 0x35, 0x35),
        .buttonText = QColor(0xe6, 0xe6, 0xe6),
        .highlight = QColor(0x2f, 0x5f, 0x9e),
        .highlightedText = Qt::white,
        .toolTipBase = QColor(0x3c, 0x3c, 0x3c),
        .toolTipText = QColor(0xe6, 0xe6, 0xe6),
        .placeholder = QColor(0x9a, 0x9a, 0x9a),
        .link = QColor(0x8a, 0xb4, 0xf8),
        .linkVisited = QColor(0xc5, 0x8a, 0xf9),
        .brightText = QColor(0xff, 0x8a, 0x80),
        .light = QColor(0x50, 0x50, 0x50),
        .midlight = QColor(0x40, 0x40, 0x40),
        .mid = QColor(0x5a, 0x5a, 0x5a),
        .dark = QColor(0x1a, 0x1a, 0x1a),
        .shadow = Qt::black,
        .disabledText = QColor(0x7f, 0x7f, 0x7f),
        .disabledHighlight = QColor(0x3a, 0x3a, 0x3a),
    });
}

double relativeLuminance(const QColor& color)
{
    // A QColor may be held as HSV or CMYK, so it is converted once before its channels are read.
    // Alpha plays no part in the result.
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 also
    // keeps black from dividing by zero: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkPalette(const QPalette& palette)
{
    // Compares the two colours with each other, not with a fixed threshold. Equal luminance counts
    // as light.
    return relativeLuminance(palette.color(QPalette::WindowText)) >
           relativeLuminance(palette.color(QPalette::Window));
}

QColor statusCaptionColor(const QPalette& palette)
{
    return isDarkPalette(palette) ? QColor(0x8a, 0xb4, 0xf8) : QColor(0, 0, 0xc0);
}

QColor statusFillColor(const QPalette& palette)
{
    // The Active group is named here and for the text below, so the fill and its caption stay a
    // matched pair whichever group is current in the palette.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor statusCaptionOnFillColor(const QPalette& palette)
{
    const QColor fill = statusFillColor(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    // With lightPalette, white on the 0x2a6cb0 fill gives about 5.4, so the palette's own text is
    // kept.
    if (contrastRatio(text, fill) >= 4.5)
        return text;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Black and white tie at a fill luminance of about 0.179, where both reach about 4.58. On any
    // other fill the better of the two scores higher, so the result stays above 4.5.
    return contrastRatio(black, fill) >= contrastRatio(white, fill) ? black : white;
}

QColor errorTextColor(const QPalette& palette)
{
    return isDarkPalette(palette) ? QColor(0xff, 0x8a, 0x80) : QColor(0xb0, 0, 0);
}

} // namespace trellowind
