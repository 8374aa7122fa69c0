#pragma once

#include "session/Theme.h"

#include <QColor>
#include <QString>

namespace trellowind {

struct ThemeColours
{
    QColor headerTop;
    QColor headerBottom;
    QColor headerText;
    QColor pageBackground;
    QColor buttonHover;
    QColor border;
};

ThemeColours themeColours(Theme theme);
// The navigation pane's style sheet for a theme.
QString navigationStyleSheet(Theme theme);

} // namespace trellowind
