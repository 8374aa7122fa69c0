#include "app/ThemeStyle.h"

#include "app/ThemePalette.h"

namespace trellowind {

ThemeStyle ThemeStyle::of(Theme theme)
{
    return of(theme, QPalette());
}

ThemeStyle ThemeStyle::of(Theme theme, const QPalette& palette)
{
    // The XP themes are light whatever the desktop: their captions are set here, not taken from
    // a palette that may be dark.
    switch (theme) {
    case Theme::XPBlue:
        // The gradient's top is deep enough for the white caption to read at 4.5:1.
        return {
            QColor(0x30, 0x71, 0xe0), QColor(0x2a, 0x58, 0xc0), Qt::white, QColor(0xd6, 0xe4, 0xfa),
            QColor(0xff, 0xe3, 0x9c), QColor(0x1e, 0x46, 0xa0), Qt::black};
    case Theme::XPOlive:
        // A dark olive caption: white over the pale gradient reads at less than 2:1.
        return {QColor(0xb4, 0xc4, 0x8c),
                QColor(0x7a, 0x8e, 0x4e),
                QColor(0x14, 0x1a, 0x08),
                QColor(0xee, 0xf1, 0xdc),
                QColor(0xff, 0xe3, 0x9c),
                QColor(0x60, 0x72, 0x3a),
                Qt::black};
    case Theme::XPSilver:
        // Brushed metal: a strong grey-blue gradient over a blue-grey pane.
        return {QColor(0xfb, 0xfb, 0xfd),
                QColor(0x9e, 0xa3, 0xbd),
                QColor(0x1e, 0x22, 0x38),
                QColor(0xdc, 0xdf, 0xe9),
                QColor(0xff, 0xe3, 0x9c),
                QColor(0x7a, 0x7f, 0x9a),
                Qt::black};
    case Theme::Standard:
        break;
    }
    // The desktop's own colours: flat button-face headers over a plain pane. A hovered button
    // is tinted with the selection colour: made lighter on a light pane, mixed into the pane on
    // a dark one, where a lighter blue would leave the light caption unreadable.
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    const QColor hover = isDarkPalette(palette)
                             ? QColor::fromRgbF(base.redF() * 0.6f + highlight.redF() * 0.4f,
                                                base.greenF() * 0.6f + highlight.greenF() * 0.4f,
                                                base.blueF() * 0.6f + highlight.blueF() * 0.4f)
                             : highlight.lighter(170);
    return {palette.color(QPalette::Button),
            palette.color(QPalette::Button),
            palette.color(QPalette::ButtonText),
            base,
            hover,
            palette.color(QPalette::Mid),
            palette.color(QPalette::ButtonText)};
}

QString ThemeStyle::navigationStyleSheet() const
{
    return QStringLiteral(
               "QToolBox#NP { background: %4; border: 1px solid %6; }"
               "QToolBox#NP > QWidget, QToolBox#NP QScrollArea, QToolBox#NP QScrollArea > "
               "QWidget > QWidget { background: %4; }"
               "QToolBox#NP::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 %1, stop:1 %2); color: %3; font-weight: bold; border: 1px solid %6; "
               "padding: 4px; }"
               "QToolBox#NP::tab:selected { font-style: normal; }"
               "QToolBox#NP QPushButton { background: transparent; border: 1px solid "
               "transparent; border-radius: 3px; padding: 3px 6px; text-align: left; color: %7; }"
               "QToolBox#NP QPushButton:hover { background: %5; border-color: %6; }"
               // Pressed, a button takes the header's colours, caption included.
               "QToolBox#NP QPushButton:pressed { background: %2; color: %3; }"
               "QToolBox#NP QPushButton:disabled { color: gray; }"
               "QToolBox#NP QLabel { color: %7; }"
               "QToolBox#NP QPushButton::menu-indicator { subcontrol-position: right center; "
               "right: 6px; }"
               // The small search buttons stand side by side and need an outline to read
               // as buttons.
               "QToolBox#NP QPushButton[rowButton=\"true\"] { border-color: %6; "
               "text-align: center; font-weight: bold; }"
               "QToolBox#NP QPushButton[rowButton=\"true\"]:disabled { color: gray; "
               "border-color: #c8c8c8; }")
        .arg(headerTop.name(), headerBottom.name(), headerText.name(), pageBackground.name(),
             buttonHover.name(), border.name(), paneText.name());
}

QString ThemeStyle::dialogStyleSheet() const
{
    return QStringLiteral(
               "QDialog { background: %4; }"
               "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 %1, stop:1 %2); color: %3; font-weight: bold; border: none; "
               "border-right: 1px solid %5; border-bottom: 1px solid %5; padding: 3px 4px; }")
        .arg(headerTop.name(), headerBottom.name(), headerText.name(), pageBackground.name(),
             border.name());
}

} // namespace trellowind
