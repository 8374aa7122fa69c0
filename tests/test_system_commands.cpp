/*
 * Runs an editor session's system-facing commands against a fake platform and shell, then compares
 * what the shell was asked to show or open. Slots ending in _data fill a table, and the slot of
 * the same name runs once per row with a new fixture, so no state passes between rows. Answers and
 * files have to be in place before the command runs, because the checks look only at what the
 * fixture recorded. Three tests use no fixture: one queries the real platform class and two read
 * the help document itself.
 */
#include "common/IniFile.h"
#include "io/SettingsFile.h"
#include "session/CommandSurface.h"
#include "session/EditorSession.h"
#include "session/HelpFile.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"
#include "system/LinuxPlatform.h"

#include <QElapsedTimer>
#include <QRegularExpression>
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
    void helpDocumentNamesEveryControl();
    void helpDocumentIsSelfContained();
    void helpFileOpensWhereFound_data();
    void helpFileOpensWhereFound();
    void linksComeFromSettings_data();
    void linksComeFromSettings();
    void listAddressesDefaultToHttps();
};

void TestSystemCommands::dnsCheck_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("not running") << false;
    QTest::newRow("running") << true;
}

void TestSystemCommands::dnsCheck()
{
    QFETCH(bool, running);
    Fixture f;
    f.platform.setResolverCacheRunning(running);
    f.shell.expectMessage(running ? u"DNS Service IS running"_qs
                                  : u"DNS Service is NOT running"_qs);
    f.session.system().checkDnsService();
    // The text alone would not show a wrong icon: a running cache has to come up as a warning, a
    // stopped one as plain information.
    QCOMPARE(f.shell.shownKinds.back(), running ? MessageKind::Warning : MessageKind::Information);
    QVERIFY(f.shell.allShown());
}

void TestSystemCommands::systemdStates_data()
{
    QTest::addColumn<QString>("activeState");
    QTest::addColumn<bool>("running");
    QTest::newRow("active") << u"active"_qs << true;
    // A unit that is reloading its configuration is still up, so it counts as running.
    QTest::newRow("reloading") << u"reloading"_qs << true;
    QTest::newRow("inactive") << u"inactive"_qs << false;
    QTest::newRow("failed") << u"failed"_qs << false;
    // Units on their way up or down count as not running; only "active" and "reloading" give true.
    QTest::newRow("activating") << u"activating"_qs << false;
    QTest::newRow("deactivating") << u"deactivating"_qs << false;
    // A word outside the known states gives false, not an error.
    QTest::newRow("unknown word") << u"maintenance"_qs << false;
}

void TestSystemCommands::systemdStates()
{
    QFETCH(QString, activeState);
    QFETCH(bool, running);
    QCOMPARE(LinuxPlatform::activeStateRunning(activeState), running);
}

void TestSystemCommands::serviceQueryNeverHangs()
{
    // Whatever this machine has (a systemd, a bus without systemd, no bus at all), the answer
    // comes quickly.
    LinuxPlatform platform;
    QElapsedTimer timer;
    timer.start();
    // The answer depends on the machine, so it is dropped and only the time taken is checked.
    platform.resolverCacheRunning();
    QVERIFY(timer.elapsed() < 10000);
}

// The help document's text, tags dropped, entities of the captions undone, blanks folded.
QString helpDocumentText()
{
    QString text = QString::fromUtf8(readBytes(QStringLiteral(TRELLOWIND_HELP_DOCUMENT)));
    // Tags go before entities are undone. The other way round, a caption written as "&lt;b&gt;"
    // would turn into "<b>" and be removed as a tag.
    text.remove(QRegularExpression(u"<[^>]*>"_qs));
    // "&amp;" comes last: "&amp;lt;" must end as the text "&lt;", and undoing the ampersand first
    // would turn it into "<".
    text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&amp;"_qs, u"&"_qs);
    // A caption that the HTML source breaks over two lines still matches after this.
    return text.simplified();
}

void TestSystemCommands::helpDocumentNamesEveryControl()
{
    // A control added to the window without a word in the help is a page no one can look up.
    const QString text = helpDocumentText();
    // Collected first and checked after the loop, so one failure lists all the absent captions.
    QStringList missing;
    for (const ControlSpec& spec : commandSurface()) {
        QString caption = QString::fromUtf8(spec.caption);
        // The ampersand marks the shortcut letter and is not shown: "&Save" is looked up as
        // "Save".
        caption.remove(u'&');
        if (spec.kind == ControlKind::Separator || caption.isEmpty() || caption.endsWith(u':'))
            continue;
        if (!text.contains(caption))
            missing << caption;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_qs)));
    for (const char* section : {"Filter and selecting many rows", "Undo, redo and History...",
                                "Dark mode and themes", "Local DNS caches"})
        QVERIFY2(text.contains(QString::fromUtf8(section)), section);
}

void TestSystemCommands::helpDocumentIsSelfContained()
{
    // Opened from the disk in any browser, offline too: nothing is fetched and nothing runs.
    const QString html = QString::fromUtf8(readBytes(QStringLiteral(TRELLOWIND_HELP_DOCUMENT)));
    QVERIFY(html.startsWith(u"<!DOCTYPE html>"_qs));
    // Plain substrings, matched in any case, so they are banned from the visible text too: a
    // sentence containing "src=" would fail. The last one covers both http and https links.
    for (const QString& banned : {u"<script"_qs, u"<link"_qs, u"<img"_qs, u"<iframe"_qs, u"src="_qs,
                                  u"url("_qs, u"@import"_qs, u"href=\"http"_qs})
        QVERIFY2(!html.contains(banned, Qt::CaseInsensitive), qPrintable(banned));
    // Every link inside the page leads to a heading that is there.
    const QRegularExpression link(u"href=\"#([^\"]+)\""_qs);
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        // The closing quote is part of the search, so a link to "sort" is not satisfied by a
        // heading with the id "sorting".
        QVERIFY2(html.contains(u"id=\""_qs + target + u'"'), qPrintable(target));
    }
}

void TestSystemCommands::helpFileOpensWhereFound_data()
{
    QTest::addColumn<QStringList>("present"); // help documents, under the fake system's root
    QTest::addColumn<QString>("opened");      // what the desktop is asked to open
    QTest::newRow("beside the program wins")
        << QStringList{u"bin/trellowind.html"_qs, u"installed"_qs} << u"bin/trellowind.html"_qs;
    QTest::newRow("installed") << QStringList{u"installed"_qs} << u"installed"_qs;
    // Only the data directory's copy: a file the person's settings folder holds is not the
    // program's document, and a missing one is never handed to the desktop.
    QTest::newRow("data directory only") << QStringList{u"app/trellowind.html"_qs} << QString();
    QTest::newRow("none") << QStringList{} << QString();
}

void TestSystemCommands::helpFileOpensWhereFound()
{
    QFETCH(QStringList, present);
    QFETCH(QString, opened);
    Fixture f;
    // "installed" is a marker for the path worked out from the program's directory; other values
    // are paths relative to the fixture's directory.
    const auto place = [&f](const QString& at) {
        return at == u"installed"_qs ? installedHelpFile(f.platform.programDir())
                                     : f.dir.filePath(at);
    };
    for (const QString& at : present)
        writeBytes(place(at), "<html></html>");
    f.session.system().viewHelpFile();
    // The whole list is compared, so a second open fails as well, and an empty expectation means
    // the desktop was asked for nothing.
    QCOMPARE(f.shell.opened, opened.isEmpty() ? QStringList() : QStringList{place(opened)});
}

void TestSystemCommands::linksComeFromSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    // The enumerator travels as an int, which needs no metatype registration, and is cast back
    // when the command is called.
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
    // The value holds a second "=", so the line may be split only at the first one.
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
    // Empty bytes mean no settings file at all. The session already exists when the file is
    // written, so the link has to be read when the command runs, not when the session is built.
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
    // Written after the defaults were asked for: an address kept from the earlier calls would fail
    // the next comparison. The value ends in a slash, and the joined address must not double it.
    writeBytes(f.session.appFiles().settingsPath(),
               "[Sources]\r\nHpHosts=https://mirror.example:8443/\r\n");
    QCOMPARE(f.session.transfer().listUrl(Blocklist::HpHosts),
             u"https://mirror.example:8443/download/hosts.zip"_qs);
}

QTEST_GUILESS_MAIN(TestSystemCommands)
#include "test_system_commands.moc"
