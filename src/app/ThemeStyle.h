#pragma once

#include "session/Theme.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace trellowind {

// How the window paints a `Theme`: the navigation pane's colours and its style sheet. Which
// theme is chosen, and the cycle, are the session's.
struct ThemeStyle
{
    // The Standard theme takes its colours from `palette`, the application's unless given.
    static ThemeStyle of(Theme theme);
    static ThemeStyle of(Theme theme, const QPalette& palette);

    QString navigationStyleSheet() const;
    // A dialog of the window: the pane's background, and its headers over the table's columns.
    QString dialogStyleSheet() const;

    QColor headerTop;
    QColor headerBottom;
    QColor headerText;
    QColor pageBackground;
    QColor buttonHover;
    QColor border;
    // The pane's button captions, over `pageBackground` and `buttonHover`.
    QColor paneText;
};

} // namespace trellowind
