/*
 * Checks how DesktopColorScheme turns a settings portal's answers into a ColorScheme, using a
 * private dbus-daemon instead of the desktop's bus. initTestCase starts the daemon, makes it this
 * process's session bus and opens a second connection for the portal. A test that needs a portal
 * calls startPortal, and cleanup takes it off the bus again, so the next test begins without one.
 * The portal lives in m_portalThread, so it can answer while the test's thread is blocked in a
 * call.
 */
#include "system/DesktopColorScheme.h"

#include <atomic>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <utility>

using namespace trellowind;

namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";

// The settings portal as a desktop runs it, on a private bus, in a thread of its own: the
// program asks it with a blocking call.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<uint> value = 0; // set by the test while the portal's thread reads it
    bool hasReadOne = true;      // portals before version 2 of the interface have Read only

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        // sendErrorReply answers the call itself, so the empty variant returned here is not sent
        // as a second reply.
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, u"No such method"_qs);
            return {};
        }
        return answer(nameSpace, key);
    }
    // Read wraps the value in a second variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // Value 1 leaves ReadOne as a variant holding the number, and leaves Read as a variant
        // holding such a variant.
        return QDBusVariant(QVariant::fromValue(answer(nameSpace, key)));
    }

private:
    QDBusVariant answer(const QString& nameSpace, const QString& key)
    {
        // The return below still runs for an unknown key, but the error has already answered the
        // call.
        if (nameSpace != u"org.freedesktop.appearance"_qs || key != u"color-scheme"_qs)
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_qs, u"Not found"_qs);
        return QDBusVariant(QVariant::fromValue(value.load()));
    }
};

} // namespace

class TestDesktopColorScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void readsThePortal_data();
    void readsThePortal();
    void noPortalIsNoPreference();
    void environmentOverridesThePortal();
    void followsSettingChanged();

private:
    void startPortal(uint value, bool hasReadOne);
    void sayOnBus(const QString& key, uint value);

    QProcess m_bus;
    QThread m_portalThread;
    FakePortal* m_portal = nullptr;
    // Stays empty when initTestCase skips early, which is why cleanupTestCase tests it first.
    std::optional<QDBusConnection> m_portalConnection;
};

void TestDesktopColorScheme::initTestCase()
{
    qunsetenv("TRELLOWIND_COLOR_SCHEME");
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_qs);
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // A bus of the test's own: nothing on it can be activated, nothing of the desktop's answers.
    m_bus.start(daemon,
                {u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--print-address=1"_qs});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus, which Qt connects once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // A connection apart from sessionBus(), so calls to the portal pass through the daemon as they
    // do between two programs.
    m_portalConnection =
        QDBusConnection::connectToBus(QString::fromLatin1(address), u"fake-portal"_qs);
    QVERIFY(m_portalConnection->isConnected());
    m_portalThread.start();
}

void TestDesktopColorScheme::cleanupTestCase()
{
    m_portalThread.quit();
    m_portalThread.wait();
    if (m_portalConnection)
        QDBusConnection::disconnectFromBus(u"fake-portal"_qs);
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestDesktopColorScheme::cleanup()
{
    // Runs after each test and data row, also after a failed one, so neither the variable nor the
    // portal reaches the next.
    qunsetenv("TRELLOWIND_COLOR_SCHEME");
    if (!m_portal)
        return;
    m_portalConnection->unregisterObject(QString::fromLatin1(kPath));
    m_portalConnection->unregisterService(QString::fromLatin1(kService));
    FakePortal* portal = std::exchange(m_portal, nullptr);
    // A QObject has to be deleted in the thread it lives in. The blocking call returns once the
    // portal is gone; it needs m_portalThread still running.
    QMetaObject::invokeMethod(
        portal, [portal] { delete portal; }, Qt::BlockingQueuedConnection);
}

void TestDesktopColorScheme::startPortal(uint value, bool hasReadOne)
{
    m_portal = new FakePortal;
    m_portal->value = value;
    m_portal->hasReadOne = hasReadOne;
    // Moved only after both fields are set, as hasReadOne is a plain bool the other thread will
    // read.
    m_portal->moveToThread(&m_portalThread);
    QVERIFY(m_portalConnection->registerObject(QString::fromLatin1(kPath), m_portal,
                                               QDBusConnection::ExportAllSlots));
    QVERIFY(m_portalConnection->registerService(QString::fromLatin1(kService)));
}

void TestDesktopColorScheme::sayOnBus(const QString& key, uint value)
{
    // Set before the signal goes out, so a listener that asks the portal again gets the new value.
    m_portal->value = value;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), u"SettingChanged"_qs);
    signal << u"org.freedesktop.appearance"_qs << key
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    QVERIFY(m_portalConnection->send(signal));
}

void TestDesktopColorScheme::readsThePortal_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("hasReadOne");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("prefers dark") << 1u << true << ColorScheme::Dark;
    QTest::newRow("prefers light") << 2u << true << ColorScheme::Light;
    QTest::newRow("no preference") << 0u << true << ColorScheme::NoPreference;
    // ReadOne answers UnknownMethod here, so Dark can only come from Read and its double variant.
    QTest::newRow("older portal, Read only") << 1u << false << ColorScheme::Dark;
}

void TestDesktopColorScheme::readsThePortal()
{
    QFETCH(uint, value);
    QFETCH(bool, hasReadOne);
    QFETCH(ColorScheme, scheme);
    startPortal(value, hasReadOne);
    const DesktopColorScheme desktop;
    QCOMPARE(desktop.colorScheme(), scheme);
}

void TestDesktopColorScheme::noPortalIsNoPreference()
{
    // Nothing on the bus answers: the start-up does not wait for a timeout.
    QElapsedTimer timer;
    timer.start();
    const DesktopColorScheme desktop;
    QCOMPARE(desktop.colorScheme(), ColorScheme::NoPreference);
    // D-Bus calls usually time out after 25 seconds; 400 ms tells an immediate error from such a
    // wait.
    QVERIFY(timer.elapsed() < 400);
}

void TestDesktopColorScheme::environmentOverridesThePortal()
{
    // The portal says light, so Dark below can only come from the environment.
    startPortal(2, true);
    qputenv("TRELLOWIND_COLOR_SCHEME", "Dark");
    const DesktopColorScheme desktop;
    QCOMPARE(desktop.colorScheme(), ColorScheme::Dark);
}

void TestDesktopColorScheme::followsSettingChanged()
{
    startPortal(2, true);
    DesktopColorScheme desktop;
    QCOMPARE(desktop.colorScheme(), ColorScheme::Light);
    QSignalSpy changed(&desktop, &ColorSchemeSource::changed);

    sayOnBus(u"color-scheme"_qs, 1);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(desktop.colorScheme(), ColorScheme::Dark);

    // Another appearance key, then the same scheme again: neither is a change.
    sayOnBus(u"accent-color"_qs, 2);
    sayOnBus(u"color-scheme"_qs, 1);
    // The one real change of the three. Had accent-color 2 been taken for the scheme, the sequence
    // would be Light, Dark, Light and the count would reach 4.
    sayOnBus(u"color-scheme"_qs, 2);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(desktop.colorScheme(), ColorScheme::Light);
}

QTEST_GUILESS_MAIN(TestDesktopColorScheme)
#include "test_desktop_color_scheme.moc"
