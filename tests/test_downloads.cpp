/*
 * Runs list downloads and update checks through a whole EditorSession against a scripted HTTP
 * server, then checks what they leave behind: the hosts file, the settings, the data directory,
 * the pages and the boxes shown. A test builds a Fixture, scripts the server's answer, tells
 * f.shell which boxes to expect and how to answer questions, and then calls downloadCommand or
 * checkForUpdate. Those calls return when the transfer has ended, so whatever must happen during
 * it is set up beforehand with a timer or onPieceSent. outcome() turns the returned Status into a
 * short text to compare.
 */
#include "common/IniFile.h"
#include "download/HttpClient.h"
#include "io/SettingsFile.h"
#include "lists/ManagedBlock.h"
#include "session/EditorSession.h"
#include "support/ReplaceLog.h"
#include "support/ScriptedHttpServer.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"
#include "support/ZipFixture.h"

#include <ctime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimeZone>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// How a download or an update check ended, as the front ends read it off its status: done, not
// started (declined), stopped by the person (cancelled), or failed with a box already shown.
QString outcome(const Status& status)
{
    if (status.ok())
        return u"done"_qs;
    const Error& error = status.error();
    // A refusal with another DeclineReason falls through to the last return, so it does not pass
    // for a plain "declined".
    if (error.kind == ErrorKind::Declined && error.declined == DeclineReason::None)
        return u"declined"_qs;
    if (error.kind == ErrorKind::Cancelled)
        return u"cancelled"_qs;
    if (error.kind == ErrorKind::Failed && error.shown)
        return u"failed"_qs;
    // A failure whose box was not shown ends here too; the message in the text lets a failed
    // QCOMPARE say what went wrong.
    return u"error: "_qs + error.message;
}

// mine.example is also in kList, so a merge has to bring the two together into one entry.
const QByteArray kHosts = "127.0.0.1 localhost\n0.0.0.0 mine.example\n";
// The CRLF line ends differ from kHosts's LF on purpose: the results must show the list converted
// to the hosts file's own.
const QByteArray kList = "# MVPS list\r\n0.0.0.0 ads.example\r\n0.0.0.0 mine.example\r\n";
// kList as it replaces kHosts: in the hosts file's own LF line ends.
const QByteArray kListReplaced = "# MVPS list\n0.0.0.0 ads.example\n0.0.0.0 mine.example\n";

// The exact text of the question, carriage returns included. Both replacing kinds ask with
// REPLACE; only a plain merge asks with MERGE.
QString confirmation(const QByteArray& url, bool merge)
{
    return u"Press OK to download\r\n"_qs + QString::fromLatin1(url) + u"\r\nand "_qs +
           (merge ? u"MERGE it with"_qs : u"REPLACE"_qs) + u" your Hosts file."_qs;
}

struct Fixture : SessionFixture
{
    Fixture() : SessionFixture(kHosts)
    {
        QDir().mkpath(dir.filePath(u"app"_qs));
        // One base is written without a closing slash and the other with one, while mvpsUrl() and
        // hpUrl() both expect a single slash before the path. The two forms of the setting are
        // thus both covered.
        writeBytes(session.appFiles().settingsPath(), "[Sources]\r\nMVPsHosts=" + server.base() +
                                                          "\r\nHpHosts=" + server.base() + "/\r\n");
    }
    QByteArray mvpsUrl() const { return server.base() + "/winhelp2002/hosts.zip"; }
    QByteArray hpUrl() const { return server.base() + "/download/hosts.zip"; }
    // Packs the members into a real archive and serves its bytes in pieces of at most 700, so a
    // 1500-byte archive goes out as 700, 700 and 100. The path has to be the one the list's URL
    // ends in.
    void serveZip(const QByteArray& path, const QList<ZipMember>& members, bool chunked = false)
    {
        const QString zip = dir.filePath(u"fixture.zip"_qs);
        // On failure this leaves only serveZip: the test is marked failed but its next statements
        // still run, with no script set.
        QVERIFY(writeZip(zip, members));
        const QByteArray bytes = readBytes(zip);
        HttpScript script;
        script.chunked = chunked;
        for (qsizetype at = 0; at < bytes.size(); at += 700)
            script.chunks.append(bytes.mid(at, 700));
        server.setScript(path, script);
    }
    // Loads the settings file from disk each time, so it shows what was really saved, not what the
    // session holds in memory. The two bracketed texts keep a missing key and an unreadable file
    // apart from any date.
    QString stored(const QString& key) const
    {
        const Result<IniFile> ini = loadIniFile(session.appFiles().settingsPath());
        return ini ? ini->value(u"Downloads"_qs, key, u"<none>"_qs) : u"<no file>"_qs;
    }
    // Whether the controls are as they were before a transfer: the four pages visible and enabled,
    // Button15, which is shown during a transfer, hidden again, and Button13 enabled.
    bool pagesBack() const
    {
        for (ControlId page : {ControlId::JvNavPanelPage1, ControlId::JvNavPanelPage2,
                               ControlId::JvNavPanelPage4, ControlId::JvNavPanelPage5}) {
            const ControlState s = session.controls().state(page);
            if (!s.visible || !s.enabled)
                return false;
        }
        return !session.controls().state(ControlId::JvNavPanelButton15).visible &&
               session.controls().state(ControlId::JvNavPanelButton13).enabled;
    }

    // As a member it is built before the constructor's body, which already needs base(), and is
    // destroyed before the session in the base class.
    ScriptedHttpServer server;
};

} // namespace

// The class has no fields: each test and each data row builds its own Fixture, so files, settings
// and server scripts do not carry over and the order of the tests does not matter.
class TestDownloads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesEveryListAndMode_data();
    void appliesEveryListAndMode();
    void appliesWithTheBlockingAddress_data();
    void appliesWithTheBlockingAddress();
    void keepsTheListsBlock_data();
    void keepsTheListsBlock();
    void dnsWarningComesFirst();
    void declinedChangesNothing();
    void sortIsForTheCommandThatAskedForIt();
    void failedRequests_data();
    void failedRequests();
    void cancelWhileBodyArrives();
    void cancelWhileConnecting();
    void downloadsAreBounded_data();
    void downloadsAreBounded();
    void linksInTheDataDirectoryAreReplaced();
    void stallFailsAfterReadTimeout_data();
    void stallFailsAfterReadTimeout();
    void badArchives_data();
    void badArchives();
    void onlyWhatWasDownloadedIsApplied_data();
    void onlyWhatWasDownloadedIsApplied();
    void dateTextNamesTheZoneOfThatDay_data();
    void dateTextNamesTheZoneOfThatDay();
    void updateCheckReports_data();
    void updateCheckReports();
    void failedUpdateCheckClearsReport();
    void closingDuringTransferKeepsNothing();
};

void TestDownloads::appliesEveryListAndMode_data()
{
    // List and kind travel through the table as int, and the test casts them back to Blocklist and
    // DownloadKind.
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QByteArray>("result");
    // kHosts's one entry is on 0.0.0.0: the merged entries go there, localhost stays.
    const QByteArray merged =
        "127.0.0.1\tlocalhost\n\n0.0.0.0\tads.example\n0.0.0.0\tmine.example\n";
    const QByteArray replaced = kListReplaced;
    // Replaced by a list without a localhost line: sorting gives localhost 127.0.0.1, and the
    // entries keep the 0.0.0.0 they all use.
    const QByteArray sorted =
        "127.0.0.1\tlocalhost\n\n0.0.0.0\tads.example\n0.0.0.0\tmine.example\n";
    QTest::newRow("MVPS merge") << int(Blocklist::Mvps) << int(DownloadKind::Merge) << false
                                << merged;
    QTest::newRow("MVPS replace, chunked")
        << int(Blocklist::Mvps) << int(DownloadKind::Replace) << true << replaced;
    QTest::newRow("MVPS replace and sort")
        << int(Blocklist::Mvps) << int(DownloadKind::ReplaceAndSort) << false << sorted;
    // The archive's member is hosts.txt, while the extracted file is looked for as HOSTS.txt: the
    // member has to be found whatever its case.
    QTest::newRow("hpHosts merge, lower-case member")
        << int(Blocklist::HpHosts) << int(DownloadKind::Merge) << true << merged;
    QTest::newRow("hpHosts replace")
        << int(Blocklist::HpHosts) << int(DownloadKind::Replace) << false << replaced;
    QTest::newRow("hpHosts replace and sort")
        << int(Blocklist::HpHosts) << int(DownloadKind::ReplaceAndSort) << false << sorted;
}

void TestDownloads::appliesEveryListAndMode()
{
    QFETCH(int, list);
    QFETCH(int, kind);
    QFETCH(bool, chunked);
    QFETCH(QByteArray, result);
    Fixture f;
    const bool mvps = Blocklist(list) == Blocklist::Mvps;
    const QByteArray url = mvps ? f.mvpsUrl() : f.hpUrl();
    const QString key = mvps ? u"MVPsHosts"_qs : u"HpHosts"_qs;
    const QString otherKey = mvps ? u"HpHosts"_qs : u"MVPsHosts"_qs;
    // The list is not the first member, so taking whatever comes first in the archive would apply
    // "about" as the hosts file.
    f.serveZip(mvps ? "/winhelp2002/hosts.zip" : "/download/hosts.zip",
               {{"readme.txt", "about"}, {mvps ? "HOSTS" : "hosts.txt", kList}}, chunked);
    // Put there so that the empty caption checked below shows that the command cleared it, not
    // that it was never set.
    f.session.controls().setCaption(ControlId::Label2, u"an old report"_qs);
    f.shell.expectAsk(confirmation(url, DownloadKind(kind) == DownloadKind::Merge), true);
    // The date is recorded at some moment during the command. The check below accepts the text
    // from before it or from after it, so a clock tick in between does not fail the test.
    const QString before = BlocklistTransfer::dateText(QDateTime::currentDateTime());
    // Has to exist before the command runs, as it collects each version of the hosts file while it
    // is being replaced.
    ReplaceLog log(f.session);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist(list), DownloadKind(kind))),
             u"done"_qs);
    QCOMPARE(f.file(), result);
    // One replace, even where the list is merged or sorted after it comes in.
    QCOMPARE(log.versions, QList<QByteArray>{result});
    QVERIFY(f.stored(key) == before ||
            f.stored(key) == BlocklistTransfer::dateText(QDateTime::currentDateTime()));
    // Only the downloaded list's date may be written; the other list's key must not appear.
    QCOMPARE(f.stored(otherKey), u"<none>"_qs);
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QVERIFY(!QFile::exists(f.app(mvps ? u"HOSTS"_qs : u"HOSTS.txt"_qs)));
    QCOMPARE(f.session.controls().state(ControlId::Label2).caption, QString());
    QVERIFY(f.pagesBack());
    // The request is emptied once the command ends. A URL or sort flag left in it could reach the
    // next command.
    QVERIFY(f.session.transfer().downloadRequest().url.isEmpty());
    QVERIFY(!f.session.transfer().downloadRequest().sortAfterReplace);
    QVERIFY(f.shell.captions.contains(u"Connecting to Site"_qs));
    QVERIFY(f.shell.allShown());
    const QByteArray request = f.server.requests().last();
    QVERIFY(request.startsWith(QByteArray("GET " + url.mid(url.indexOf("/", 8)))));
    QVERIFY2(request.contains("\r\nReferer: trellowind.org\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nUser-Agent: Trellowind\r\n"), request.constData());
}

void TestDownloads::appliesWithTheBlockingAddress_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("result");
    // The header of a widely used public blocklist carries IPv6 localhost rows after the
    // blocking one: entries stay on the blocking address, the other rows stay as they are.
    const QByteArray header = "# Title: a list\n127.0.0.1 localhost\n::1 localhost\n"
                              "fe80::1%lo0 localhost\n0.0.0.0 ads.example\n";
    QTest::newRow("replace and sort, list with IPv6 localhost rows")
        << int(DownloadKind::ReplaceAndSort) << kHosts << header
        << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\tads.example\n"
                      "fe80::1%lo0 localhost\n");
    QTest::newRow("merge into a file with IPv6 localhost rows")
        << int(DownloadKind::Merge)
        << QByteArray("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo0 localhost\n")
        << QByteArray("0.0.0.0 ads.example\n")
        << QByteArray("127.0.0.1\tlocalhost\n\n127.0.0.1\tads.example\n"
                      "fe80::1%lo0 localhost\n");
    QTest::newRow("merge leaves longer addresses and addresses in host names")
        << int(DownloadKind::Merge) << QByteArray("0.0.0.0 localhost\n127.0.0.10 dev.local\n")
        << QByteArray("127.0.0.1 ads.example\n10.0.0.0 net.example\n127.0.0.1 127.0.0.1.nip.io\n")
        << QByteArray("0.0.0.0\tlocalhost\n\n0.0.0.0\t127.0.0.1.nip.io\n"
                      "0.0.0.0\tads.example\n10.0.0.0 net.example\n"
                      "127.0.0.10 dev.local\n");
}

void TestDownloads::appliesWithTheBlockingAddress()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, result);
    Fixture f;
    // The Fixture's session began with kHosts, so after the file is rewritten on disk the document
    // has to reload it before the command works on it.
    writeBytes(f.platform.hostsFile(), hosts);
    QVERIFY(f.session.document().reloadHosts().ok());
    f.serveZip("/winhelp2002/hosts.zip", {{"HOSTS", list}});
    f.shell.expectAsk(confirmation(f.mvpsUrl(), DownloadKind(kind) == DownloadKind::Merge), true);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind(kind))),
             u"done"_qs);
    QCOMPARE(f.file(), result);
    QVERIFY(f.shell.allShown());
}

void TestDownloads::keepsTheListsBlock_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("own");
    QTest::newRow("merge") << int(DownloadKind::Merge)
                           << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\tads.example\n"
                                         "0.0.0.0\tmine.example\n");
    QTest::newRow("replace") << int(DownloadKind::Replace) << kListReplaced;
    QTest::newRow("replace and sort") << int(DownloadKind::ReplaceAndSort)
                                      << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\tads.example\n"
                                                    "0.0.0.0\tmine.example\n");
}

void TestDownloads::keepsTheListsBlock()
{
    // The download works on the person's own lines; the lists' block goes back as it was, at
    // the end, in the same single write.
    QFETCH(int, kind);
    QFETCH(QByteArray, own);
    Fixture f;
    const auto blockOn = [](std::string_view address) {
        return QByteArray::fromStdString(
            blockText({"tracker.example", "zz.example"}, address, "\n"));
    };
    writeBytes(f.platform.hostsFile(), kHosts + blockOn("127.0.0.1"));
    QVERIFY(f.session.document().reloadHosts().ok());
    f.serveZip("/winhelp2002/hosts.zip", {{"HOSTS", kList}});
    f.shell.expectAsk(confirmation(f.mvpsUrl(), DownloadKind(kind) == DownloadKind::Merge), true);
    ReplaceLog log(f.session);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind(kind))),
             u"done"_qs);
    // The own lines' entries are on 0.0.0.0: the block's go there too.
    const QByteArray block = blockOn("0.0.0.0");
    QCOMPARE(f.file(), own + block);
    // A single version holding both parts: had the own lines been written first and the block
    // added afterwards, the log would hold two.
    QCOMPARE(log.versions, QList<QByteArray>{own + block});
    QVERIFY(f.shell.allShown());
}

void TestDownloads::dnsWarningComesFirst()
{
    Fixture f;
    f.platform.setResolverCacheRunning(true);
    // Answered with no, and no second question is expected: refusing the warning ends the command
    // before the download is confirmed or anything is requested.
    f.shell.expectAsk(u"Your DNSClient Service is running and\r\nShould be disabled before "
                      "utilizing a large Hosts file.\r\n\r\nSee Help file for more information."
                      "\r\n\r\nPress OK to proceed Anyway"_qs,
                      false);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge)),
             u"declined"_qs);
    QVERIFY(f.server.requests().isEmpty());
    QCOMPARE(f.file(), kHosts);
    QVERIFY(f.shell.allShown());
}

void TestDownloads::declinedChangesNothing()
{
    Fixture f;
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), false);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace)),
             u"declined"_qs);
    // The refusal has to come before the network and before any file is touched, so the server
    // must have seen no request at all.
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QCOMPARE(f.stored(u"MVPsHosts"_qs), u"<none>"_qs);
    QVERIFY(f.pagesBack());
    QVERIFY(f.shell.allShown());
}

void TestDownloads::sortIsForTheCommandThatAskedForIt()
{
    Fixture f;
    f.serveZip("/winhelp2002/hosts.zip", {{"HOSTS", kList}});
    // The first command asks for sorting but is refused at the question, which is the path on
    // which its flag could stay set.
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), false);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps,
                                                          DownloadKind::ReplaceAndSort)),
             u"declined"_qs);
    QVERIFY(!f.session.transfer().downloadRequest().sortAfterReplace);
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), true);
    QVERIFY(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace).ok());
    QCOMPARE(f.file(), kListReplaced); // replaced, not sorted
    QVERIFY(f.shell.allShown());
}

void TestDownloads::failedRequests_data()
{
    QTest::addColumn<int>("status"); // 0: nobody listens
    QTest::newRow("404") << 404;
    QTest::newRow("redirect") << 301;
    QTest::newRow("refused connection") << 0;
}

void TestDownloads::failedRequests()
{
    QFETCH(int, status);
    Fixture f;
    // A date from an earlier download is already recorded, so the test can tell that a failed one
    // leaves it alone: neither removed nor replaced by today's.
    writeBytes(f.session.appFiles().settingsPath(),
               "[Downloads]\r\nMVPsHosts=1/2/2020\r\n[Sources]\r\n"
               "MVPsHosts=" +
                   f.server.base() + "\r\n");
    writeBytes(f.app(u"hosts.zip"_qs), "left over from before");
    HttpScript script;
    script.status = status;
    script.reason = "No";
    // Sent with each scripted status, though it has a meaning only for the redirect. No script is
    // set for the path it names.
    script.headers = {{"Location", f.server.base() + "/elsewhere.zip"}};
    script.chunks = {"<html>nothing</html>"};
    f.server.setScript("/winhelp2002/hosts.zip", script);
    QByteArray url = f.mvpsUrl();
    // Port 0 lets the system choose a free port, and closing the listener leaves nobody on it, so
    // the connection is refused. The settings are written again because the source now has another
    // base, and the expected question has to name that URL.
    if (status == 0) {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const QByteArray base = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
        closed.close();
        writeBytes(f.session.appFiles().settingsPath(),
                   "[Downloads]\r\nMVPsHosts=1/2/2020\r\n[Sources]\r\nMVPsHosts=" + base + "\r\n");
        url = base + "/winhelp2002/hosts.zip";
    }
    f.shell.expectAsk(confirmation(url, true), true);
    f.shell.expectMessage(u"Trellowind Cannot connect to the website"_qs);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge)),
             u"failed"_qs);
    QCOMPARE(f.file(), kHosts);
    QCOMPARE(f.stored(u"MVPsHosts"_qs), u"1/2/2020"_qs);
    // Neither what an earlier attempt left nor what this one fetched stays behind.
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QVERIFY(f.pagesBack());
    QVERIFY(f.shell.allShown());
}

void TestDownloads::downloadsAreBounded_data()
{
    QTest::addColumn<QByteArray>("limits"); // the [Limits] section
    QTest::addColumn<int>("pieces");        // of 64 KiB
    QTest::addColumn<int>("delayMs");       // before each piece
    QTest::addColumn<bool>("chunked");
    // 20 pieces of 64 KiB make 1.25 MiB, just over the limit of 1 MiB. Without chunking the answer
    // can state its length, so it can be turned down before the body is read.
    QTest::newRow("announced larger than DownloadMaxMiB")
        << QByteArray("DownloadMaxMiB=1") << 20 << 0 << false;
    // 400 pieces make 25 MiB, and a chunked answer states no length in advance: only counting the
    // bytes as they arrive can stop it.
    QTest::newRow("an endless body") << QByteArray("DownloadMaxMiB=1") << 400 << 0 << true;
    // 40 pieces 100 ms apart take about 4 seconds. No single pause comes near the read timeout, so
    // only the limit of 1 second on the whole download can end it.
    QTest::newRow("a trickle past DownloadSeconds")
        << QByteArray("DownloadSeconds=1") << 40 << 100 << true;
}

void TestDownloads::downloadsAreBounded()
{
    QFETCH(QByteArray, limits);
    QFETCH(int, pieces);
    QFETCH(int, delayMs);
    QFETCH(bool, chunked);
    Fixture f;
    writeBytes(f.session.appFiles().settingsPath(),
               "[Downloads]\r\nMVPsHosts=1/2/2020\r\n[Sources]\r\n"
               "MVPsHosts=" +
                   f.server.base() + "\r\n[Limits]\r\n" + limits + "\r\n");
    HttpScript script;
    script.chunked = chunked;
    script.delayMs = delayMs;
    for (int i = 0; i < pieces; ++i)
        script.chunks.append(QByteArray(64 << 10, 'z'));
    f.server.setScript("/winhelp2002/hosts.zip", script);
    f.shell.expectAsk(confirmation(f.mvpsUrl(), true), true);
    f.shell.expectMessage(u"Trellowind Cannot connect to the website"_qs);
    QElapsedTimer timer;
    timer.start();
    const Status status =
        f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge);
    // Less than the 4 seconds the trickle needs in full, so passing means the transfer was cut
    // off, not read to its end.
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(outcome(status), u"failed"_qs);
    QCOMPARE(f.file(), kHosts);
    QCOMPARE(f.stored(u"MVPsHosts"_qs), u"1/2/2020"_qs);
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QVERIFY(f.pagesBack());
    QVERIFY(f.shell.allShown());
}

void TestDownloads::linksInTheDataDirectoryAreReplaced()
{
    // Links left under the names of the archive and of the extracted list: the download
    // writes neither through them.
    Fixture f;
    f.serveZip("/winhelp2002/hosts.zip", {{"HOSTS", kList}});
    const QString archiveVictim = f.dir.filePath(u"archive-victim"_qs);
    const QString listVictim = f.dir.filePath(u"list-victim"_qs);
    writeBytes(archiveVictim, "precious archive");
    writeBytes(listVictim, "precious list");
    // The link is the second argument and the victim its target: opening hosts.zip for writing
    // would change archive-victim. The same holds for HOSTS below, so both victims are read back
    // after the download.
    QVERIFY(QFile::link(archiveVictim, f.app(u"hosts.zip"_qs)));
    QVERIFY(QFile::link(listVictim, f.app(u"HOSTS"_qs)));
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), true);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace)),
             u"done"_qs);
    QCOMPARE(f.file(), kListReplaced);
    QCOMPARE(readBytes(archiveVictim), QByteArray("precious archive"));
    QCOMPARE(readBytes(listVictim), QByteArray("precious list"));
    QVERIFY(f.shell.allShown());
}

void TestDownloads::cancelWhileBodyArrives()
{
    Fixture f;
    HttpScript script;
    script.chunks = {QByteArray(4000, 'z'), QByteArray(4000, 'z'), QByteArray(4000, 'z')};
    // Pieces are 100 ms apart and the cancel comes 50 ms after the first, so it falls between two
    // pieces with the transfer well under way.
    script.delayMs = 100;
    f.server.setScript("/winhelp2002/hosts.zip", script);
    // Stays false if the timer never fires, so the check after the command also shows that the
    // cancel really happened during the transfer.
    bool pagesWereOff = false;
    // Has to be set before downloadCommand, which does not return until the transfer is over.
    // Acting on piece 0 alone keeps the cancel to a single press.
    f.server.onPieceSent = [&f, &pagesWereOff](int piece) {
        if (piece != 0)
            return;
        // The first block is on its way: let it arrive, then press Cancel Download.
        QTimer::singleShot(50, &f.session.document(), [&f, &pagesWereOff] {
            pagesWereOff = !f.session.controls().state(ControlId::JvNavPanelPage1).visible &&
                           f.session.controls().state(ControlId::JvNavPanelButton15).visible;
            f.session.transfer().cancelDownload();
            QVERIFY(f.pagesBack()); // at once, while the transfer is still on the stack
        });
    };
    f.shell.expectAsk(confirmation(f.mvpsUrl(), true), true);
    f.shell.expectMessage(u"Download was Cancelled"_qs);
    const Status status =
        f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge);
    QVERIFY(pagesWereOff);
    QCOMPARE(outcome(status), u"cancelled"_qs);
    QCOMPARE(f.shell.shownTitles.back(), u"Trellowind"_qs);
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QCOMPARE(f.file(), kHosts);
    QCOMPARE(f.stored(u"MVPsHosts"_qs), u"<none>"_qs);
    QVERIFY(f.shell.allShown());
}

void TestDownloads::cancelWhileConnecting()
{
    Fixture f;
    HttpScript script;
    // The server gives no answer at all, so the cancel arrives before any part of the body. The
    // outcome then is the connection box and "failed", unlike the cancel during the body, which
    // gives "cancelled" and a box of its own.
    script.silent = true;
    f.server.setScript("/winhelp2002/hosts.zip", script);
    QTimer::singleShot(300, &f.session.document(), [&f] { f.session.transfer().cancelDownload(); });
    f.shell.expectAsk(confirmation(f.mvpsUrl(), true), true);
    f.shell.expectMessage(u"Trellowind Cannot connect to the website"_qs);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge)),
             u"failed"_qs);
    QCOMPARE(f.file(), kHosts);
    QVERIFY(f.pagesBack());
    QVERIFY(f.shell.allShown());
}

void TestDownloads::stallFailsAfterReadTimeout_data()
{
    QTest::addColumn<bool>("checkFirst");
    QTest::addColumn<int>("timeoutMs");
    // A session's client starts with 6000 ms. checkForUpdate sets it to 4000 and leaves it there,
    // so a download after a check gives up sooner; updateCheckReports checks that value on the
    // client.
    QTest::newRow("6000 ms from start-up") << false << 6000;
    QTest::newRow("4000 ms after an update check") << true << 4000;
}

void TestDownloads::stallFailsAfterReadTimeout()
{
    QFETCH(bool, checkFirst);
    QFETCH(int, timeoutMs);
    Fixture f;
    HttpScript script;
    script.chunks = {"PK", "never"};
    // The first piece is sent and the second held back, so the connection stays open without data
    // and only the read timeout can end it.
    script.stallAfter = 1;
    f.server.setScript("/winhelp2002/hosts.zip", script);
    if (checkFirst) {
        HttpScript head;
        head.chunks = {"x"};
        // The check is for the other list, so its script sits on another path and the stalling one
        // stays in place for the download.
        f.server.setScript("/download/hosts.zip", head);
        QVERIFY(f.session.transfer().checkForUpdate(Blocklist::HpHosts).ok());
    }
    f.shell.expectAsk(confirmation(f.mvpsUrl(), true), true);
    f.shell.expectMessage(u"Trellowind Cannot connect to the website"_qs);
    QElapsedTimer timer;
    timer.start();
    const Status status =
        f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge);
    const qint64 waited = timer.elapsed();
    QCOMPARE(outcome(status), u"failed"_qs);
    // The margins allow for coarse timers and slow machines but keep the rows apart: 3900 to 5499
    // ms passes for 4000, and 5900 to 7499 ms for 6000.
    QVERIFY2(waited >= timeoutMs - 100 && waited < timeoutMs + 1500,
             qPrintable(QString::number(waited)));
    QVERIFY(f.shell.allShown());
}

void TestDownloads::badArchives_data()
{
    QTest::addColumn<QByteArray>("raw"); // served as is when not empty
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QString>("error");
    // The date is recorded once the archive has opened, before its list is extracted. A damaged
    // archive therefore leaves no date, while a missing member or an oversized one does.
    QTest::addColumn<bool>("dateRecorded");
    QTest::newRow("damaged archive")
        << QByteArray("PK\x03\x04 garbage that is no archive") << QList<ZipMember>{}
        << u"Cannot open the archive"_qs << false;
    QTest::newRow("no such member")
        << QByteArray() << QList<ZipMember>{{"README", "x"}} << u"Cannot open file "_qs << true;
    // 2 MiB of one repeated character pack into a small archive, so the download itself passes and
    // only the unpacked size breaks the limit of 1 MiB set in the test.
    QTest::newRow("bomb") << QByteArray() << QList<ZipMember>{{"HOSTS", QByteArray(2 << 20, '0')}}
                          << u"unpacks to more than"_qs << true;
}

void TestDownloads::badArchives()
{
    QFETCH(QByteArray, raw);
    QFETCH(QList<ZipMember>, members);
    QFETCH(QString, error);
    QFETCH(bool, dateRecorded);
    Fixture f;
    // Lowered for this session so that a member of 2 MiB is already too large; the other rows stay
    // far below it.
    f.session.transfer().setExtractLimits({1 << 20, 100});
    if (raw.isEmpty()) {
        f.serveZip("/winhelp2002/hosts.zip", members);
    } else {
        HttpScript script;
        script.chunks = {raw};
        f.server.setScript("/winhelp2002/hosts.zip", script);
    }
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), true);
    const Status status =
        f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace);
    QVERIFY(!status.ok());
    QVERIFY2(status.error().message.contains(error), qPrintable(status.error().message));
    QCOMPARE(f.file(), kHosts);
    QCOMPARE(f.stored(u"MVPsHosts"_qs) != u"<none>"_qs, dateRecorded);
    QVERIFY(!QFile::exists(f.app(u"HOSTS"_qs)));
    QVERIFY(f.shell.allShown());
}

void TestDownloads::onlyWhatWasDownloadedIsApplied_data()
{
    QTest::addColumn<QByteArray>("before"); // how an earlier attempt left the data directory
    QTest::addColumn<QByteArray>("body");   // what the server sends now; empty: a ZIP fixture
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QString>("error");
    // A ZIP end record with nothing before it: 4 bytes of signature and 18 zero bytes, the
    // smallest valid archive. It opens without error but holds no members.
    const QByteArray emptyArchive = QByteArray("PK\x05\x06") + QByteArray(18, '\0');
    const QString noMember =
        u"the downloaded archive holds no file named HOSTS"_qs; // named as the list is
    QTest::newRow("failed part-way, then no such member")
        << QByteArray("bad CRC") << QByteArray() << QList<ZipMember>{{"README", "x"}} << noMember;
    QTest::newRow("list left behind, then no such member")
        << QByteArray("left") << QByteArray() << QList<ZipMember>{{"README", "x"}} << noMember;
    QTest::newRow("list left behind, then an empty archive")
        << QByteArray("left") << emptyArchive << QList<ZipMember>{} << noMember;
    // The single space is a marker, not the body. It is not empty, so no ZIP is built, and it
    // trims to nothing, so the script gets no pieces and the server sends an empty body.
    QTest::newRow("list left behind, then no archive at all")
        << QByteArray("left") << QByteArray(" ") << QList<ZipMember>{} << u"archive"_qs;
}

void TestDownloads::onlyWhatWasDownloadedIsApplied()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, body);
    QFETCH(QList<ZipMember>, members);
    QFETCH(QString, error);
    Fixture f;
    const QByteArray stale = "0.0.0.0 stale.example\r\n";
    if (before == "bad CRC") {
        // The first member extracts; the second, stored with one byte changed, fails its
        // CRC after the first was written.
        const QString zip = f.dir.filePath(u"broken.zip"_qs);
        const QByteArray second = "0.0.0.0 second.example\r\n";
        // Both members are stored uncompressed, so the text of the second can be found in the
        // archive's bytes and changed there.
        QVERIFY(writeZip(zip, {{"HOSTS", stale, true}, {"more/HOSTS", second, true}}));
        QByteArray bytes = readBytes(zip);
        const qsizetype at = bytes.indexOf(second);
        QVERIFY(at > 0);
        bytes[at + 8] = 'S';
        HttpScript script;
        script.chunks = {bytes};
        f.server.setScript("/winhelp2002/hosts.zip", script);
        f.shell.expectAsk(confirmation(f.mvpsUrl(), false), true);
        const Status failed =
            f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace);
        QVERIFY(!failed.ok());
        QVERIFY2(failed.error().message.contains(u"damaged"_qs),
                 qPrintable(failed.error().message));
        // The first run is only the preparation, but it too must leave the hosts file alone,
        // although its first member was extracted.
        QCOMPARE(f.file(), kHosts);
    } else {
        // Leftovers under each name a download may use. If a failed extraction went unnoticed,
        // stale.example would be read from here and end up in the hosts file.
        writeBytes(f.app(u"HOSTS"_qs), stale);
        writeBytes(f.app(u"HOSTS.txt"_qs), stale);
        writeBytes(f.app(u"hosts.zip"_qs), "an archive of an earlier attempt");
    }
    if (body.isEmpty()) {
        f.serveZip("/winhelp2002/hosts.zip", members);
    } else {
        HttpScript script;
        if (!body.trimmed().isEmpty())
            script.chunks = {body};
        f.server.setScript("/winhelp2002/hosts.zip", script);
    }
    f.shell.expectAsk(confirmation(f.mvpsUrl(), false), true);
    const Status status =
        f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Replace);
    QVERIFY(!status.ok()); // the error path, never a quiet success
    QVERIFY2(status.error().message.contains(error), qPrintable(status.error().message));
    // NotFound has to go with the missing member and with nothing else: an empty body is an error
    // of another kind.
    QCOMPARE(status.error().kind == ErrorKind::NotFound, error.contains(u"no file named"_qs));
    QCOMPARE(f.file(), kHosts);
    for (const QString& name : {u"hosts.zip"_qs, u"HOSTS"_qs, u"HOSTS.txt"_qs})
        QVERIFY2(!QFile::exists(f.app(name)), qPrintable(name));
    QVERIFY(f.pagesBack());
    QVERIFY(f.shell.allShown());
}

void TestDownloads::dateTextNamesTheZoneOfThatDay_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("zone");
    // The two dates lie on either side of summer time in Berlin, so at any time of year one row
    // fails if the zone is taken from today instead of from the date.
    QTest::newRow("winter") << QDate(2024, 1, 15) << u"CET"_qs;
    QTest::newRow("summer") << QDate(2024, 7, 15) << u"CEST"_qs;
}

void TestDownloads::dateTextNamesTheZoneOfThatDay()
{
    QFETCH(QDate, date);
    QFETCH(QString, zone);
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Fixes the layout of the text whatever the machine's locale is; the zone is expected at its
    // end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Runs on every way out, including the return of a failed QVERIFY, so later tests do not
    // inherit Berlin time or the US locale. A null oldTz means TZ was not set at all, which
    // differs from an empty value and is restored by unsetting it.
    const auto restore = qScopeGuard([&oldTz] {
        QLocale::setDefault(QLocale::system());
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        ::tzset();
    });
    // Makes sure the long format has a zone field at all; without one the check below would fail
    // for a reason unrelated to the date.
    QVERIFY(QLocale().timeFormat(QLocale::LongFormat).contains(u't'));
    const QString text = BlocklistTransfer::dateText(QDateTime(date, QTime(14, 30, 15)));
    QVERIFY2(text.endsWith(u' ' + zone), qPrintable(text));
}

void TestDownloads::updateCheckReports_data()
{
    QTest::addColumn<QByteArray>("storedDate"); // empty: never downloaded
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QString>("serverDate");
    // The header gives GMT and the report local time, so the expected text is converted in the
    // same way and holds in whatever zone the test runs.
    const QDateTime modified =
        QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15), QTimeZone::utc()).toLocalTime();
    QTest::newRow("never downloaded, dated answer")
        << QByteArray() << QByteArray("Tue, 05 Mar 2024 14:30:15 GMT")
        << BlocklistTransfer::dateText(modified);
    // With no Last-Modified header the report is expected to show 30 December 1899 as a short
    // date, without a time. The stored date is repeated exactly as the settings hold it.
    QTest::newRow("downloaded, undated answer")
        << QByteArray("3/1/24 9:00:00 AM") << QByteArray()
        << QLocale().toString(QDate(1899, 12, 30), QLocale::ShortFormat);
}

void TestDownloads::updateCheckReports()
{
    QFETCH(QByteArray, storedDate);
    QFETCH(QByteArray, lastModified);
    QFETCH(QString, serverDate);
    Fixture f;
    // The other row keeps the Fixture's settings, which have no date, and the report then says
    // "Unknown?".
    if (!storedDate.isEmpty())
        writeBytes(f.session.appFiles().settingsPath(),
                   "[Sources]\r\nMVPsHosts=" + f.server.base() +
                       "\r\n[Downloads]\r\nMVPsHosts=" + storedDate + "\r\n");
    HttpScript script;
    if (!lastModified.isEmpty())
        script.headers = {{"Last-Modified", lastModified}};
    script.chunks = {"zip"};
    f.server.setScript("/winhelp2002/hosts.zip", script);
    QStringList reports;
    // The first report is overwritten when the answer comes, so reading the caption after the call
    // would show only the second. Connected before the check starts, this keeps both in order.
    connect(&f.session.controls(), &ControlStates::changed, this, [&](ControlId id) {
        if (id == ControlId::Label2)
            reports << f.session.controls().state(id).caption;
    });
    QVERIFY(f.session.transfer().checkForUpdate(Blocklist::Mvps).ok());
    const QString stored = storedDate.isEmpty() ? u"Unknown?"_qs : QString::fromLatin1(storedDate);
    QCOMPARE(reports.size(), 2);
    // Spacing and the order of \n\r are part of the expected text: the stored date is indented by
    // four spaces while connecting and by six in the finished report.
    QCOMPARE(reports.at(0), u"MVPsHosts:\n\r\n\rYour Last Download:\n\r    "_qs + stored +
                                u"\n\r\n\rConnecting to site..."_qs);
    QCOMPARE(reports.at(1), u"MVPsHosts:\n\r\n\rYour Last Download:\n\r      "_qs + stored +
                                u"\n\r\n\rCurrent file date: \n\r      "_qs + serverDate);
    // A HEAD request asks for the headers alone, so a check does not fetch the archive.
    QVERIFY(f.server.requests().at(0).startsWith("HEAD /winhelp2002/hosts.zip"));
    QCOMPARE(f.session.transfer().httpClient().readTimeout(), 4000);
}

void TestDownloads::failedUpdateCheckClearsReport()
{
    Fixture f;
    // Read as raw bytes before the check, so the comparison below notices any rewriting of the
    // file, not just a changed date.
    const QByteArray settings = readBytes(f.session.appFiles().settingsPath());
    f.shell.expectMessage(u"Trellowind Cannot connect to the website"_qs);
    // 404 from the server
    QCOMPARE(outcome(f.session.transfer().checkForUpdate(Blocklist::HpHosts)), u"failed"_qs);
    QCOMPARE(f.session.controls().state(ControlId::Label2).caption, QString());
    QCOMPARE(readBytes(f.session.appFiles().settingsPath()), settings);
    QVERIFY(f.shell.allShown());
}

void TestDownloads::closingDuringTransferKeepsNothing()
{
    Fixture f;
    HttpScript script;
    script.chunks = {QByteArray(4000, 'z'), QByteArray(4000, 'z')};
    // The server stops after the first piece, so the transfer is still waiting when the abort
    // comes 50 ms later and cannot have finished by itself.
    script.stallAfter = 1;
    f.server.setScript("/winhelp2002/hosts.zip", script);
    f.server.onPieceSent = [&f](int) {
        QTimer::singleShot(50, &f.session.document(),
                           [&f] { f.session.transfer().abortTransferForQuit(); });
    };
    f.shell.expectAsk(confirmation(f.mvpsUrl(), true), true);
    QCOMPARE(outcome(f.session.transfer().downloadCommand(Blocklist::Mvps, DownloadKind::Merge)),
             u"cancelled"_qs);
    // The abort ends the command as "cancelled" like cancelDownload, but it also marks the session
    // as quitting and shows no "Download was Cancelled" box.
    QVERIFY(f.session.quitRequested());
    QVERIFY(!QFile::exists(f.app(u"hosts.zip"_qs)));
    QCOMPARE(f.file(), kHosts);
    QCOMPARE(f.stored(u"MVPsHosts"_qs), u"<none>"_qs);
    QVERIFY(f.shell.allShown()); // no box after the window went
}

QTEST_GUILESS_MAIN(TestDownloads)
#include "test_downloads.moc"
