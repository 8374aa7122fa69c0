#pragma once

#include "common/Result.h"

#include <optional>
#include <QList>
#include <QRect>

namespace trellowind {

class AppFiles;

// Where the window stood when it was last closed: its normal (not maximised) geometry, and
// whether it was maximised. Kept in section [Window] of the settings file.
struct WindowPlacement
{
    QRect geometry;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// The kept placement; nothing when none is kept or a value is missing, not a number or
// leaves the window without a size.
std::optional<WindowPlacement> loadWindowPlacement(const AppFiles& files);
// Keeps `placement`, changing no other line of the settings file.
Status saveWindowPlacement(const AppFiles& files, const WindowPlacement& placement);

// Whether `geometry` lies wholly on one of `screens` (their available areas): a placement
// kept on a screen that is gone, or on a larger one, would open the window out of reach.
bool fitsOnScreens(const QRect& geometry, const QList<QRect>& screens);

// Where a window of size `wanted` opens with no placement kept: in the middle of `available` (a
// screen's available area), made smaller where it would not fit, so that no edge, the title
// bar's least of all, starts out of reach.
QRect firstWindowGeometry(const QSize& wanted, const QRect& available);

} // namespace trellowind
