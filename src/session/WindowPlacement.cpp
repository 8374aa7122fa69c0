/*
 * Carries the window's geometry from one run to the next through the settings file, and works out
 * where a window may open. Loading takes the four numbers all or nothing, while saving reads the
 * file, replaces five keys and writes it back. The two geometry functions only compute on the
 * rectangles they are given and touch no file or screen.
 */
#include "session/WindowPlacement.h"

#include "common/IniFile.h"
#include "io/SettingsFile.h"
#include "session/AppFiles.h"

#include <algorithm>

namespace trellowind {

namespace {

const QString kSection = u"Window"_qs;

// A missing key and unusable text give the same empty result: " 12 " reads as 12, "12px" as
// nothing.
std::optional<int> number(const IniFile& ini, const QString& key)
{
    const std::optional<QString> text = ini.value(kSection, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<WindowPlacement> loadWindowPlacement(const AppFiles& files)
{
    const Result<IniFile> ini = loadIniFile(files.settingsPath());
    if (!ini)
        return std::nullopt;
    const auto left = number(*ini, u"Left"_qs);
    const auto top = number(*ini, u"Top"_qs);
    const auto width = number(*ini, u"Width"_qs);
    const auto height = number(*ini, u"Height"_qs);
    // Left and top may be zero or negative, as on a screen to the left of the main one; only the
    // size must be positive.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    // Unlike the geometry, this value is optional: missing or unreadable counts as 0, not
    // maximised.
    return WindowPlacement{QRect(*left, *top, *width, *height),
                           number(*ini, u"Maximized"_qs).value_or(0) != 0};
}

Status saveWindowPlacement(const AppFiles& files, const WindowPlacement& placement)
{
    const QString settings = files.settingsPath();
    Result<IniFile> ini = loadIniFile(settings);
    if (!ini)
        return ini.error();
    const QRect& g = placement.geometry;
    ini->setValue(kSection, u"Left"_qs, QString::number(g.x()));
    ini->setValue(kSection, u"Top"_qs, QString::number(g.y()));
    ini->setValue(kSection, u"Width"_qs, QString::number(g.width()));
    ini->setValue(kSection, u"Height"_qs, QString::number(g.height()));
    ini->setValue(kSection, u"Maximized"_qs, placement.maximized ? u"1"_qs : u"0"_qs);
    if (!saveIniFile(*ini, settings))
        return makeError(u"Cannot create file "_qs + settings);
    return {};
}

bool fitsOnScreens(const QRect& geometry, const QList<QRect>& screens)
{
    // One screen must hold the whole rectangle, so a window straddling two is refused: left 1800
    // and width 400 overrun a single 1920 wide screen.
    return geometry.isValid() &&
           std::any_of(screens.begin(), screens.end(),
                       [&geometry](const QRect& screen) { return screen.contains(geometry); });
}

QRect firstWindowGeometry(const QSize& wanted, const QRect& available)
{
    if (!available.isValid())
        return QRect(QPoint(0, 0), wanted);
    // Each dimension is cut separately, before centring: 1200x900 on 1000x1000 becomes 1000x900.
    QRect placed(QPoint(0, 0), wanted.boundedTo(available.size()));
    placed.moveCenter(available.center());
    return placed;
}

} // namespace trellowind
