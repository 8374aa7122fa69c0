#include "app/PaneButton.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace trellowind {

void PaneButton::paintEvent(QPaintEvent* event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!(option.features & QStyleOptionButton::HasMenu)) {
        QPushButton::paintEvent(event);
        return;
    }
    // The pane's style sheet places the drop-down arrow itself; a style sheet that does so gives
    // a button with a menu its padding box as contents, so its icon would sit at the border, a
    // few pixels left of the icons of the other buttons. Lay the contents out as for a button
    // without a menu; the label still keeps its text clear of the arrow.
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QStyleOptionButton withoutMenu = option;
    withoutMenu.features &= ~QStyleOptionButton::HasMenu;
    QStyleOptionButton label = option;
    label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &withoutMenu, this);
    painter.drawControl(QStyle::CE_PushButtonLabel, label);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &withoutMenu, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace trellowind
