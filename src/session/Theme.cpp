/*
 * Steps through the colour themes in a ring and turns each into its settings name and back; the
 * way back compares against themeSettingName(), so the spellings stand in one place.
 */
#include "session/Theme.h"

namespace trellowind {

Theme nextTheme(Theme theme)
{
    switch (theme) {
    case Theme::Standard:
        return Theme::XPBlue;
    case Theme::XPBlue:
        return Theme::XPOlive;
    case Theme::XPOlive:
        return Theme::XPSilver;
    case Theme::XPSilver:
        // The last theme leaves the switch and wraps round to Standard.
        break;
    }
    return Theme::Standard;
}

QString themeSettingName(Theme theme)
{
    switch (theme) {
    case Theme::Standard:
        return u"Standard"_qs;
    case Theme::XPBlue:
        return u"Blue"_qs;
    case Theme::XPOlive:
        return u"Olive"_qs;
    case Theme::XPSilver:
        break;
    }
    return u"Silver"_qs;
}

std::optional<Theme> themeFromSettingName(const QString& name)
{
    for (Theme t : {Theme::Standard, Theme::XPBlue, Theme::XPOlive, Theme::XPSilver}) {
        if (name == themeSettingName(t))
            return t;
    }
    return std::nullopt;
}

} // namespace trellowind
