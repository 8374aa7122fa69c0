#pragma once

#include <optional>
#include <QString>

namespace trellowind {

// The navigation pane's colour themes, in the order a double click cycles them. How each
// looks is the window's (`ThemeStyle`).
enum class Theme
{
    Standard,
    XPBlue,
    XPOlive,
    XPSilver
};

// A new installation looks like the desktop: Standard follows its light or dark scheme, which
// the XP themes never do.
constexpr Theme kDefaultTheme = Theme::Standard;

Theme nextTheme(Theme theme);
// The settings value: "Blue", "Olive", "Silver" or "Standard".
QString themeSettingName(Theme theme);
// Letter case counts: "blue" is no theme.
std::optional<Theme> themeFromSettingName(const QString& name);

} // namespace trellowind
