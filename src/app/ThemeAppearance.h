#pragma once

#include "session/Theme.h"
#include "system/DesktopColorScheme.h"

#include <QObject>
#include <QPalette>

namespace trellowind {

// Chooses the application's palette for a theme: the Standard theme is light or dark as the
// desktop is, the XP themes are always light. The platform theme's own palette is kept
// wherever it already is what the theme asks for.
class ThemeAppearance : public QObject
{
    Q_OBJECT

public:
    // `source` may be null: then the platform theme's palette alone decides.
    ThemeAppearance(const ColorSchemeSource* source, QObject* parent);
    ~ThemeAppearance() override;

    // Sets the application's palette for `theme`.
    void apply(Theme theme);
    bool dark() const { return m_dark; }

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The desktop's scheme or the platform theme's palette changed: the theme is to be applied
    // again.
    void desktopChanged();

private:
    QPalette platformPalette();

    const ColorSchemeSource* m_source;
    bool m_applying = false;
    bool m_dark = false;
};

} // namespace trellowind
