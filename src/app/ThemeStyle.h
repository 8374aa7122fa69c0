#pragma once

#include "session/Theme.h"

#include <QColor>
#include <QString>

namespace trellowind {

// How the window paints a `Theme`: the navigation pane's colours and its style sheet. Which
// theme is chosen, and the cycle, are the session's.
struct ThemeStyle
{
    static ThemeStyle of(Theme theme);

    QString navigationStyleSheet() const;
    // A dialog of the window: the pane's background, and its headers over the table's columns.
    QString dialogStyleSheet() const;

    QColor headerTop;
    QColor headerBottom;
    QColor headerText;
    QColor pageBackground;
    QColor buttonHover;
    QColor border;
};

} // namespace trellowind
