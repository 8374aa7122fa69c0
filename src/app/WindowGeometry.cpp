#include "app/WindowGeometry.h"

#include "session/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace trellowind {

bool restoreWindowGeometry(QWidget& window, const AppFiles& files)
{
    const std::optional<WindowPlacement> kept = loadWindowPlacement(files);
    if (!kept)
        return false;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (!fitsOnScreens(kept->geometry, screens))
        return false;
    window.setGeometry(kept->geometry);
    if (kept->maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

void keepWindowGeometry(const QWidget& window, const AppFiles& files)
{
    // A maximised window keeps the size it goes back to, so that un-maximising it next time
    // still gives the person's own size.
    const bool maximized = window.isMaximized();
    const WindowPlacement placement{maximized ? window.normalGeometry() : window.geometry(),
                                    maximized};
    // Only a convenience: a settings file that cannot be written now is no reason for a box
    // while the program ends.
    (void)saveWindowPlacement(files, placement);
}

} // namespace trellowind
