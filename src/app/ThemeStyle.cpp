#include "app/ThemeStyle.h"

#include <QPalette>

namespace trellowind {

ThemeStyle ThemeStyle::of(Theme theme)
{
    switch (theme) {
    case Theme::XPBlue:
        return {QColor(0x5a, 0x8e, 0xe6), QColor(0x2a, 0x58, 0xc0), Qt::white,
                QColor(0xd6, 0xe4, 0xfa), QColor(0xff, 0xe3, 0x9c), QColor(0x1e, 0x46, 0xa0)};
    case Theme::XPOlive:
        return {QColor(0xb4, 0xc4, 0x8c), QColor(0x7a, 0x8e, 0x4e), Qt::white,
                QColor(0xee, 0xf1, 0xdc), QColor(0xff, 0xe3, 0x9c), QColor(0x60, 0x72, 0x3a)};
    case Theme::XPSilver:
        // Brushed metal: a strong grey-blue gradient over a blue-grey pane.
        return {QColor(0xfb, 0xfb, 0xfd), QColor(0x9e, 0xa3, 0xbd), QColor(0x1e, 0x22, 0x38),
                QColor(0xdc, 0xdf, 0xe9), QColor(0xff, 0xe3, 0x9c), QColor(0x7a, 0x7f, 0x9a)};
    case Theme::Standard:
        break;
    }
    // The desktop's own colours: flat button-face headers over a plain pane.
    const QPalette system;
    return {system.color(QPalette::Button),
            system.color(QPalette::Button),
            system.color(QPalette::ButtonText),
            system.color(QPalette::Base),
            system.color(QPalette::Highlight).lighter(170),
            system.color(QPalette::Mid)};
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
               "transparent; border-radius: 3px; padding: 3px 6px; text-align: left; }"
               "QToolBox#NP QPushButton:hover { background: %5; border-color: %6; }"
               "QToolBox#NP QPushButton:pressed { background: %2; }"
               "QToolBox#NP QPushButton:disabled { color: gray; }"
               "QToolBox#NP QPushButton::menu-indicator { subcontrol-position: right center; "
               "right: 6px; }"
               // The small search buttons stand side by side and need an outline to read
               // as buttons.
               "QToolBox#NP QPushButton[rowButton=\"true\"] { border-color: %6; "
               "text-align: center; font-weight: bold; }"
               "QToolBox#NP QPushButton[rowButton=\"true\"]:disabled { color: gray; "
               "border-color: #c8c8c8; }")
        .arg(headerTop.name(), headerBottom.name(), headerText.name(), pageBackground.name(),
             buttonHover.name(), border.name());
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
