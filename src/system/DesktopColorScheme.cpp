#include "system/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace trellowind {

namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr auto kAppearance = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";
// The window waits for this answer before it first paints; a portal that takes longer is
// treated as absent rather than holding the start-up.
constexpr int kPortalTimeoutMs = 500;

// The value may come wrapped once (`ReadOne`) or twice (`Read`, a variant in a variant).
std::optional<uint> unwrapUint(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

std::optional<uint> readPortal(const QDBusConnection& bus, const char* method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QString::fromLatin1(method));
    call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorSchemeKey);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapUint(reply.arguments().constFirst());
}

} // namespace

ColorScheme colorSchemeFromPortalValue(uint value)
{
    switch (value) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

std::optional<ColorScheme> colorSchemeFromName(const QString& name)
{
    const QString word = name.trimmed().toLower();
    if (word == u"dark"_qs)
        return ColorScheme::Dark;
    if (word == u"light"_qs)
        return ColorScheme::Light;
    return std::nullopt;
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : ColorSchemeSource(parent)
{
    if (const auto chosen = colorSchemeFromName(qEnvironmentVariable("TRELLOWIND_COLOR_SCHEME"))) {
        m_scheme = *chosen;
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking a portal that is not running would start one through bus activation, and wait.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kPortalService)))
        return;
    // Portals before version 2 of the interface have `Read` only.
    std::optional<uint> value = readPortal(bus, "ReadOne");
    if (!value)
        value = readPortal(bus, "Read");
    if (value)
        m_scheme = colorSchemeFromPortalValue(*value);
    // Qt 6.4 connects bus signals by their signature only.
    bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kSettingsInterface), u"SettingChanged"_qs, this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key,
                                        const QDBusVariant& value)
{
    if (nameSpace != QLatin1StringView(kAppearance) || key != QLatin1StringView(kColorSchemeKey))
        return;
    if (const auto number = unwrapUint(value.variant()))
        setScheme(colorSchemeFromPortalValue(*number));
}

void DesktopColorScheme::setScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed();
}

} // namespace trellowind
