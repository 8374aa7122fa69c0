#pragma once

class QWidget;

namespace trellowind {

class AppFiles;

// Puts `window` where it was last closed, maximised again if it was, when that place lies on
// one of the screens now; true when it did. Call before the window is shown.
bool restoreWindowGeometry(QWidget& window, const AppFiles& files);
// Keeps the window's place for the next run.
void keepWindowGeometry(const QWidget& window, const AppFiles& files);

} // namespace trellowind
