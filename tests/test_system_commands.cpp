#include "common/IniFile.h"
#include "session/EditorSession.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"
#include "system/LinuxPlatform.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

struct Fixture : SessionFixture
{
    Fixture() : SessionFixture("127.0.0.1 localhost\n") {}
};

} // namespace

class TestSystemCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dnsCheck_data();
    void dnsCheck();
    void systemdStates_data();
    void systemdStates();
    void serviceQueryNeverHangs();
    void helpFileOpensFromAppDir();
    void linksComeFromSettings_data();
    void linksComeFromSettings();
    void listAddressesDefaultToHttps();
};

void TestSystemCommands::dnsCheck_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("running");
    QTest::newRow("unreadable") << 0 << false;
    QTest::newRow("stopped") << 1 << false;
    QTest::newRow("start pending") << 2 << false;
    QTest::newRow("stop pending") << 3 << false;
    QTest::newRow("running") << 4 << true;
    QTest::newRow("continue pending") << 5 << false;
    QTest::newRow("pause pending") << 6 << false;
    QTest::newRow("paused") << 7 << false;
}

void TestSystemCommands::dnsCheck()
{
    QFETCH(int, state);
    QFETCH(bool, running);
    Fixture f;
    f.platform.setServiceState(u"dnscache"_qs, quint32(state));
    f.shell.expectMessage(running ? u"DNS Service IS running"_qs
                                  : u"DNS Service is NOT running"_qs);
    f.session.system().checkDnsService();
    QCOMPARE(f.shell.shownKinds.back(), running ? MessageKind::Warning : MessageKind::Information);
    QVERIFY(f.shell.allShown());
}

void TestSystemCommands::systemdStates_data()
{
    QTest::addColumn<QString>("activeState");
    QTest::addColumn<int>("state");
    QTest::newRow("active") << u"active"_qs << 4;
    QTest::newRow("reloading") << u"reloading"_qs << 4;
    QTest::newRow("inactive") << u"inactive"_qs << 1;
    QTest::newRow("failed") << u"failed"_qs << 1;
    QTest::newRow("activating") << u"activating"_qs << 2;
    QTest::newRow("deactivating") << u"deactivating"_qs << 3;
    QTest::newRow("unknown word") << u"maintenance"_qs << 0;
}

void TestSystemCommands::systemdStates()
{
    QFETCH(QString, activeState);
    QFETCH(int, state);
    QCOMPARE(LinuxPlatform::stateFromActiveState(activeState), quint32(state));
}

void TestSystemCommands::serviceQueryNeverHangs()
{
    // Whatever this machine has (a systemd, a bus without systemd, no bus at all), the answer
    // is a state number and comes quickly; another machine's services are not known.
    LinuxPlatform platform;
    QElapsedTimer timer;
    timer.start();
    const quint32 state = platform.serviceState({}, u"dnscache"_qs);
    QVERIFY(state <= 7);
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(platform.serviceState(u"otherhost"_qs, u"dnscache"_qs), quint32(0));
    QCOMPARE(platform.serviceState({}, u"no-such-unit-trellowind"_qs) == 4, false);
}

void TestSystemCommands::helpFileOpensFromAppDir()
{
    Fixture f;
    // Missing or not, the desktop is asked to open the one in the program directory.
    f.session.system().viewHelpFile();
    QCOMPARE(f.shell.opened, QStringList{f.dir.filePath(u"app/Trellowind.chm"_qs)});
}

void TestSystemCommands::linksComeFromSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("address");
    QTest::newRow("home by default")
        << QByteArray() << int(WebLink::Home) << u"https://trellowind.org/"_qs;
    QTest::newRow("MVPS by default")
        << QByteArray() << int(WebLink::MvpsHosts) << u"https://winhelp2002.mvps.org/hosts.htm"_qs;
    QTest::newRow("home from the settings")
        << QByteArray("[Links]\r\nHome=http://127.0.0.1:8080/home\r\n") << int(WebLink::Home)
        << u"http://127.0.0.1:8080/home"_qs;
    QTest::newRow("empty value falls back")
        << QByteArray("[Links]\r\nForum=\r\n") << int(WebLink::Forum)
        << u"https://www.ferronel.com/forums/"_qs;
    QTest::newRow("other keys untouched")
        << QByteArray("[Links]\r\nDonate=https://example.org/give?to=x\r\n") << int(WebLink::Donate)
        << u"https://example.org/give?to=x"_qs;
}

void TestSystemCommands::linksComeFromSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, link);
    QFETCH(QString, address);
    Fixture f;
    if (!settings.isEmpty())
        writeBytes(f.session.appFiles().settingsPath(), settings);
    f.session.system().launchWebsite(WebLink(link));
    QCOMPARE(f.shell.opened, QStringList{address});
}

void TestSystemCommands::listAddressesDefaultToHttps()
{
    Fixture f;
    QCOMPARE(f.session.transfer().listUrl(Blocklist::Mvps),
             u"https://www.mvps.org/winhelp2002/hosts.zip"_qs);
    QCOMPARE(f.session.transfer().listUrl(Blocklist::HpHosts),
             u"https://hosts-file.net/download/hosts.zip"_qs);
    writeBytes(f.session.appFiles().settingsPath(),
               "[Sources]\r\nHpHosts=https://mirror.example:8443/\r\n");
    QCOMPARE(f.session.transfer().listUrl(Blocklist::HpHosts),
             u"https://mirror.example:8443/download/hosts.zip"_qs);
}

QTEST_GUILESS_MAIN(TestSystemCommands)
#include "test_system_commands.moc"
