#pragma once

#include <optional>
#include <QObject>
#include <QString>

class QDBusVariant;

namespace trellowind {

// What the desktop says about light and dark. `NoPreference` leaves it to the platform
// theme's palette, which only the window can read.
enum class ColorScheme
{
    NoPreference,
    Light,
    Dark
};

// The freedesktop appearance setting `color-scheme`: 1 prefers dark, 2 prefers light.
ColorScheme colorSchemeFromPortalValue(uint value);
// "dark" or "light", any letter case; anything else is no choice.
std::optional<ColorScheme> colorSchemeFromName(const QString& name);

// The desktop's answer, injectable so that a test can say "dark" without a session bus.
class ColorSchemeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual ColorScheme colorScheme() const = 0;

Q_SIGNALS:
    void changed();
};

// The answer of the running desktop: the environment variable TRELLOWIND_COLOR_SCHEME
// ("dark" or "light") when it is set, else the settings portal
// (`org.freedesktop.portal.Settings`) on the session bus, followed while the program runs.
class DesktopColorScheme : public ColorSchemeSource
{
    Q_OBJECT

public:
    explicit DesktopColorScheme(QObject* parent = nullptr);
    ColorScheme colorScheme() const override { return m_scheme; }

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void setScheme(ColorScheme scheme);

    ColorScheme m_scheme = ColorScheme::NoPreference;
};

} // namespace trellowind
