#include "app/ThemeAppearance.h"

#include "app/ThemePalette.h"

#include <QApplication>
#include <QEvent>

namespace trellowind {

ThemeAppearance::ThemeAppearance(const ColorSchemeSource* source, QObject* parent)
    : QObject(parent), m_source(source)
{
    if (m_source)
        connect(m_source, &ColorSchemeSource::changed, this, &ThemeAppearance::desktopChanged);
    qApp->installEventFilter(this);
}

ThemeAppearance::~ThemeAppearance()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QPalette ThemeAppearance::platformPalette()
{
    // A palette that sets no role is filled in from the platform theme (and the style), and
    // keeps following it when the desktop changes it.
    QPalette unset;
    unset.setResolveMask(0);
    QApplication::setPalette(unset);
    return QApplication::palette();
}

void ThemeAppearance::apply(Theme theme)
{
    m_applying = true;
    const QPalette platform = platformPalette();
    const bool platformDark = isDarkPalette(platform);
    const ColorScheme desktop = m_source ? m_source->colorScheme() : ColorScheme::NoPreference;
    bool dark = false;
    if (theme == Theme::Standard)
        dark = desktop == ColorScheme::NoPreference ? platformDark : desktop == ColorScheme::Dark;
    if (dark != platformDark)
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
    m_dark = dark;
    m_applying = false;
}

bool ThemeAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop switched its own palette (a platform theme that follows the desktop): only
    // the change the application itself receives, once, and none of this object's own.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying)
        Q_EMIT desktopChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace trellowind
