/*
 * Runs list subscriptions end to end against a scripted HTTP server and compares the hosts file,
 * the update report and the stored list settings with what the scripts call for. A list text goes
 * from listBody through serve into the server's script for a path, then by an update into the
 * cache and the managed block, and comes back through blockNamesIn and stored. Fixture ties the
 * session, its directory and the server together. Order matters: a script has to be in place
 * before the update that asks for it. Many tests prime the cache with a first update, then swap
 * the script for a 304, a failure or a new body, so that the second update shows what was kept.
 */
#include "lists/ListSettings.h"
#include "lists/ManagedBlock.h"
#include "session/BlocklistTransfer.h"
#include "session/CommandRegistry.h"
#include "session/ControlStates.h"
#include "session/EditorSession.h"
#include "session/ListCommands.h"
#include "session/ListSubscriptions.h"
#include "support/ReplaceLog.h"
#include "support/ScriptedHttpServer.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"
#include "support/ZipFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Needed for HttpScript to be a QTest data column: failedListKeepsItsLastCopy_data hands a whole
// server script to each row. The macro has to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(trellowind::test::HttpScript)

using namespace trellowind;
using namespace trellowind::test;

namespace {

// Debian's /etc/hosts with a developer's own lines, without a line break at the end.
const QByteArray kHosts = "127.0.0.1\tlocalhost\n"
                          "127.0.1.1\tdevbox.example.lan\tdevbox\n"
                          "\n"
                          "# The following lines are desirable for IPv6 capable hosts\n"
                          "::1     localhost ip6-localhost ip6-loopback\n"
                          "ff02::1 ip6-allnodes\n"
                          "ff02::2 ip6-allrouters\n"
                          "127.0.0.2\tapi.dev.test   # the API under test\n"
                          "127.0.0.3\tdb.dev.test";
// The same with its last line ended, as a block below it needs.
const QByteArray kEnded = QByteArray(kHosts).append('\n');

// writeZip works on a path, so the archive goes through a temporary directory and is read back
// before the directory is removed on return. A failed write gives an empty array, which the caller
// has to check for.
QByteArray zip(const QByteArray& data)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.zip"_qs);
    if (!writeZip(path, {{"hosts.txt", data}}))
        return {};
    return readBytes(path);
}

// The list syntaxes listBody can write. Rows of test data carry the value as an int and the test
// casts it back.
enum class Format
{
    Hosts,
    Plain,
    Adblock
};

QByteArray listBody(const QList<QByteArray>& names, Format format = Format::Hosts)
{
    // The first line is a comment in the syntax of its format. It must count neither as an entry
    // nor as something skipped, or the exact counts the tests compare would be off by one.
    QByteArray body = format == Format::Adblock ? "! Title: test\n" : "# test list\n";
    for (const QByteArray& name : names) {
        if (format == Format::Hosts)
            body += "0.0.0.0 " + name + "\n";
        else if (format == Format::Plain)
            body += name + "\n";
        else
            body += "||" + name + "^\n";
    }
    return body;
}

// Sends the whole body as one chunk and leaves the status at the script's default. Tests that need
// a transfer to stop halfway replace the chunks afterwards.
HttpScript serve(const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    HttpScript script;
    script.headers = std::move(headers);
    script.chunks = {body};
    return script;
}

// An answer without body or headers, for the 304 and 404 cases.
HttpScript status(int code, const QByteArray& reason)
{
    HttpScript script;
    script.status = code;
    script.reason = reason;
    return script;
}

// The names of the block's lines, in its order; the lines between the markers only.
QList<QByteArray> blockNamesIn(const QByteArray& file)
{
    QList<QByteArray> names;
    bool inside = false;
    for (const QByteArray& line : file.split('\n')) {
        // The order of the three tests keeps both markers out of the result: the end is looked for
        // before a line is taken, the beginning after. The end marker is matched by its prefix,
        // the begin marker as a whole line.
        if (line.startsWith(
                QByteArray(kBlockEndMarkerPrefix.data(), qsizetype(kBlockEndMarkerPrefix.size()))))
            break;
        if (inside)
            names.append(line.split(' ').value(1));
        if (line == QByteArray(kBlockBeginMarker.data(), qsizetype(kBlockBeginMarker.size())))
            inside = true;
    }
    return names;
}

// Adds a server and shorthands for the subscriptions to the session fixture. The server is a
// member of the derived struct, so it is built after the session and destroyed before it.
struct Fixture : SessionFixture
{
    explicit Fixture(const QByteArray& hosts = kHosts) : SessionFixture(hosts)
    {
        // Puts the cache at a path the tests know, before any update uses it.
        // currentBlockIsNotRebuilt ruins the copies there, and uncachedListIsUsedAndReported puts
        // a plain file in its place.
        subs().setCacheDirectory(dir.filePath(u"cache"_qs));
    }
    ListSubscriptions& subs() { return session.subscriptions(); }
    // The path is appended as it stands, so it is given with its leading slash, just as setScript
    // gets it.
    QString url(const QByteArray& path) const { return QString::fromLatin1(server.base() + path); }
    void add(const QString& name, const QByteArray& path)
    {
        // QVERIFY returns from this helper alone: a refused list is recorded as a failure, but the
        // calling test runs on.
        QVERIFY(subs().addList(name, url(path)).ok());
    }
    // An error becomes a warning and an empty report. Tests that expect an error, such as
    // cancelWritesNothing, therefore call subs().update() themselves.
    UpdateReport update(const std::optional<QString>& only = std::nullopt)
    {
        Result<UpdateReport> report = subs().update(only);
        if (!report) {
            qWarning("%s", qPrintable(report.error().message));
            return {};
        }
        return std::move(*report);
    }
    // Asks the subscriptions for their lists anew on each call, so it sees what the last update
    // stored. An unknown name gives a default BlockList.
    BlockList stored(const QString& name)
    {
        const auto lists = subs().lists();
        const qsizetype at = findList(*lists, name);
        return at < 0 ? BlockList{} : (*lists)[std::size_t(at)];
    }

    ScriptedHttpServer server;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot it is named after. The class has no members: each row builds its own Fixture, so
// nothing carries over and the order of the tests does not matter.
class TestListSubscriptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachFormatIntoTheBlock_data();
    void eachFormatIntoTheBlock();
    void notModifiedIsServedFromTheCache();
    void currentBlockIsNotRebuilt_data();
    void currentBlockIsNotRebuilt();
    void failedListKeepsItsLastCopy_data();
    void failedListKeepsItsLastCopy();
    void uncachedListIsUsedAndReported();
    void nameDroppedUpstreamLeaves();
    void overlappingListsGiveEachNameOnce();
    void disabledListsLeaveTheBlock();
    void wildcardWhitelistKeepsNamesOut();
    void onlyOneListIsFetched();
    void damagedBlockIsReported();
    void whyFindsLinesListsAndWhitelist();
    void exceptionsLiftNamesFromEveryList();
    void notModifiedKeepsTheCopysCounts_data();
    void notModifiedKeepsTheCopysCounts();
    void twoBeginMarkersRefusedWhenEveryListIsCurrent_data();
    void twoBeginMarkersRefusedWhenEveryListIsCurrent();
    void captionCountsTheListsFetched();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void windowRowsShowTheReport();
    void readOnlyHostsFileIsRefused();
    void editAndRemove();
};

void TestListSubscriptions::eachFormatIntoTheBlock_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("packing"); // 0 plain, 1 gzip, 2 zip
    const std::pair<const char*, Format> formats[] = {
        {"hosts", Format::Hosts}, {"plain", Format::Plain}, {"adblock", Format::Adblock}};
    // The index in this array is the packing number in the row, so the order has to agree with the
    // numbers above: 0, 1, 2.
    const char* packings[] = {"plain", "gzip", "zip"};
    for (const auto& [formatName, format] : formats) {
        for (int packing = 0; packing < 3; ++packing)
            QTest::addRow("%s, %s", formatName, packings[packing]) << int(format) << packing;
    }
}

void TestListSubscriptions::eachFormatIntoTheBlock()
{
    QFETCH(int, format);
    QFETCH(int, packing);
    Fixture f;
    // Four names come down to two entries: the two spellings of ads.example.com fold into one, and
    // localhost is reserved and counted as skipped.
    const QByteArray text = listBody(
        {"Ads.Example.com", "track.example.net", "ads.example.com", "localhost"}, Format(format));
    const QByteArray body = packing == 1 ? gzip(text) : packing == 2 ? zip(text) : text;
    // Both packing helpers can hand back nothing. Without this check a failed gzip or zip would
    // look like a fault in the update.
    QVERIFY(!body.isEmpty());
    f.server.setScript("/list", serve(body));
    f.add(u"One"_qs, "/list");
    // Set up just before the update, so that what it records belongs to the update under test.
    ReplaceLog log(f.session);

    const UpdateReport report = f.update();
    QCOMPARE(report.lists.size(), std::size_t(1));
    QVERIFY(report.lists[0].fetched);
    QVERIFY(!report.anyFailed());
    QCOMPARE(report.lists[0].result, u"OK"_qs);
    QCOMPARE(report.lists[0].skipped, u"1 reserved name"_qs);
    QCOMPARE(report.lists[0].entries, qint64(2)); // the names it gives, each once
    QCOMPARE(report.blockEntries, qint64(2));
    QVERIFY(report.written);
    QCOMPARE(log.versions.size(), 1); // one write

    const QByteArray file = f.file();
    QVERIFY(file.startsWith(kEnded)); // the last line ended, nothing else touched
    QCOMPARE(blockNamesIn(file), (QList<QByteArray>{"ads.example.com", "track.example.net"}));
    QVERIFY(file.contains("\n127.0.0.1 ads.example.com\n")); // the file's blocking address
    // Taking the block out again has to give back the person's text byte for byte, apart from the
    // line break added at its end.
    const Result<std::string> own = ownText(file.toStdString());
    QVERIFY(own.ok());
    QCOMPARE(QByteArray::fromStdString(*own), kEnded);

    const BlockList stored = f.stored(u"One"_qs);
    QCOMPARE(stored.lastResult, u"OK"_qs);
    QCOMPARE(stored.entryCount, qint64(2)); // the names it gives, each once, not its lines
    QVERIFY(stored.lastUpdated.isValid());
}

void TestListSubscriptions::notModifiedIsServedFromTheCache()
{
    Fixture f;
    f.server.setScript("/list", serve(listBody({"a.example", "b.example"}), {{"ETag", "\"v1\""}}));
    f.add(u"One"_qs, "/list");
    QVERIFY(f.update().written);
    const QByteArray before = f.file();

    f.server.setScript("/list", status(304, "Not Modified"));
    // Made after the first update, whose write would otherwise count; zero versions then means the
    // second update did not write.
    ReplaceLog log(f.session);
    const UpdateReport report = f.update();
    // The tag from the first answer has to come back in the latest request. Without it the server
    // would have had no ground for a 304.
    QVERIFY(f.server.requests().constLast().contains("If-None-Match: \"v1\""));
    QVERIFY(report.lists[0].notModified);
    QCOMPARE(report.lists[0].entries, qint64(2));
    QVERIFY(!report.written);
    QCOMPARE(log.versions.size(), 0);
    QCOMPARE(f.file(), before);
    QCOMPARE(f.stored(u"One"_qs).lastResult, u"Not modified"_qs);
}

// What happens between the first update and the second in currentBlockIsNotRebuilt, one value for
// each row.
enum class Change
{
    Nothing,
    Whitelist,
    ListDisabled,
    ListAdded,
    ListAnswered200,
    BlockEditedByHand,
    SwapLocalhost,
    StampFromAnOlderLayout,
};
// Follows the enum because the macro needs the complete type; it lets Change be a data column.
Q_DECLARE_METATYPE(Change)

void TestListSubscriptions::currentBlockIsNotRebuilt_data()
{
    QTest::addColumn<Change>("change");
    // True where the update has to read the cached copies to build the block again. The test has
    // ruined those copies by then, so a rebuild shows as a failed list.
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("nothing changed") << Change::Nothing << false;
    QTest::newRow("whitelist changed") << Change::Whitelist << true;
    QTest::newRow("a list turned off") << Change::ListDisabled << true;
    QTest::newRow("a list added, sharing a copy") << Change::ListAdded << true;
    QTest::newRow("a list answered 200") << Change::ListAnswered200 << true;
    QTest::newRow("block edited by hand") << Change::BlockEditedByHand << true;
    QTest::newRow("Swap Localhost") << Change::SwapLocalhost << true;
    QTest::newRow("lists.ini without a stamp") << Change::StampFromAnOlderLayout << true;
}

void TestListSubscriptions::currentBlockIsNotRebuilt()
{
    QFETCH(Change, change);
    QFETCH(bool, rebuilt);
    Fixture f;
    f.server.setScript("/one",
                       serve(listBody({"one.example", "both.example"}), {{"ETag", "\"1\""}}));
    f.server.setScript("/two",
                       serve(listBody({"two.example", "both.example"}), {{"ETag", "\"2\""}}));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    QVERIFY(f.update().written);
    f.server.setScript("/one", status(304, "Not Modified"));
    f.server.setScript("/two", status(304, "Not Modified"));

    // Every cached copy is made unreadable as a list, its size kept: an update that reads a
    // copy at all reports that list as failed.
    const QDir cache(f.dir.filePath(u"cache"_qs));
    // Two lists give two files ending in .list, though the directory holds more: editAndRemove
    // counts two files for a single list. The others are left as they are.
    const QStringList copies = cache.entryList({u"*.list"_qs}, QDir::Files);
    QCOMPARE(copies.size(), 2);
    for (const QString& copy : copies)
        writeBytes(cache.filePath(copy), QByteArray(readBytes(cache.filePath(copy)).size(), '\0'));

    switch (change) {
    case Change::Nothing:
        break;
    case Change::Whitelist:
        // The name is in neither list, so the block would come out the same. The change to the
        // whitelist alone has to be enough for a rebuild.
        writeBytes(f.app(u"whitelist.txt"_qs), "unrelated.example\n");
        break;
    case Change::ListDisabled:
        // List One stays on and answers 304, so its ruined copy is what the smaller block has to
        // be built from.
        QVERIFY(f.subs().setEnabled(u"Two"_qs, false).ok());
        break;
    case Change::ListAdded:
        // Three has the address of One, so it brings no new name. The set of lists has changed all
        // the same, and that calls for a rebuild.
        f.add(u"Three"_qs, "/one");
        break;
    case Change::ListAnswered200:
        // A fresh body for Two still needs the names of One, whose copy is ruined; that is why the
        // first list is the one reported as failed.
        f.server.setScript("/two", serve(listBody({"two.example"}), {{"ETag", "\"3\""}}));
        break;
    case Change::BlockEditedByHand: {
        QByteArray file = f.file();
        const qsizetype at = file.indexOf("two.example");
        QVERIFY(at > 0);
        // Three bytes for three, so the file keeps its size and the name differs in case alone.
        // The comparison with the known block has to notice even that.
        file.replace(at, 3, "TWO");
        writeBytes(f.platform.hostsFile(), file);
        // Brings the outside edit into the session's document before the update runs.
        QVERIFY(f.session.document().reloadHosts().ok());
        break;
    }
    case Change::SwapLocalhost:
        // This change goes through the session itself, so no reload follows.
        QVERIFY(f.session.lines().swapLocalhost().ok());
        break;
    case Change::StampFromAnOlderLayout: {
        const Result<std::vector<BlockList>> lists = f.subs().lists();
        QVERIFY(lists.ok());
        // The lists go back exactly as they were, but without a stamp, so there is no record left
        // to compare the block with.
        QVERIFY(saveLists(*lists, f.subs().listsPath()).ok());
        break;
    }
    }
    const QByteArray before = f.file();
    const int requests = int(f.server.requests().size());
    const UpdateReport report = f.update();
    // Leaving the block alone does not mean skipping the server: the lists still have to be asked
    // whether they changed.
    QVERIFY(int(f.server.requests().size()) > requests);
    // The first list is One in each row, and it answers 304 in each. It fails exactly when its
    // ruined copy is read, which makes it the probe for a rebuild.
    QCOMPARE(report.lists[0].failed, rebuilt);
    // A rebuild from ruined copies gives no block worth comparing, so these rows end here.
    if (rebuilt)
        return;
    // Not a list read, nothing written, and the report as a full update would give it.
    for (const ListOutcome& outcome : report.lists) {
        QVERIFY(outcome.notModified);
        QVERIFY(outcome.usedCopy);
        QCOMPARE(outcome.entries, qint64(2));
        QCOMPARE(outcome.result, u"Not modified"_qs);
    }
    QVERIFY(!report.written);
    // Two names from each list with both.example shared: 2 + 2 - 1 = 3.
    QCOMPARE(report.blockEntries, qint64(3));
    QCOMPARE(f.file(), before);
    QCOMPARE(f.stored(u"One"_qs).lastResult, u"Not modified"_qs);
    // The next update still knows the block.
    QVERIFY(!f.update().lists[0].failed);
}

void TestListSubscriptions::failedListKeepsItsLastCopy_data()
{
    QTest::addColumn<HttpScript>("failure");
    QTest::addColumn<bool>("primed"); // a good copy was fetched before
    QTest::addColumn<QString>("why"); // in the stored result

    QTest::newRow("404") << status(404, "Not Found") << true << u"Not Found"_qs;
    // This one arrives with a good status. The content has to give it away, or the markup would be
    // taken for a list and push out the good copy.
    QTest::newRow("web page") << serve("<!DOCTYPE html><html><body>Sign in</body></html>") << true
                              << u"a web page"_qs;
    // One chunk is sent and then nothing more. The name that did arrive, c.example, must not reach
    // the block, because half a list would drop the names of the other half.
    HttpScript stall = serve("0.0.0.0 c.example\n");
    stall.chunks = {"0.0.0.0 c.example\n", "0.0.0.0 d.example\n"};
    stall.stallAfter = 1;
    QTest::newRow("stalled") << stall << true << u"did not end within 1 seconds"_qs;
    // Without a copy the request was a plain one: a 304 to it is a lie.
    QTest::newRow("304 not asked for")
        << status(304, "Not Modified") << false << u"\"not modified\""_qs;
}

// One list fails beside one that works. The update as a whole still succeeds: the good list goes
// into the block, and the failed one gives the names of its last copy if it has one.
void TestListSubscriptions::failedListKeepsItsLastCopy()
{
    QFETCH(HttpScript, failure);
    QFETCH(bool, primed);
    QFETCH(QString, why);
    Fixture f;
    // The directory has to be there before the settings file is written into it; app with an empty
    // name gives the directory itself.
    QDir().mkpath(f.app(QString()));
    // A stall ends at the deadline: a second here.
    writeBytes(f.app(u"Trellowind.ini"_qs), "[Limits]\nDownloadSeconds=1\n");
    f.server.setScript("/good", serve(listBody({"good.example"})));
    f.server.setScript("/flaky", serve(listBody({"a.example", "b.example"})));
    f.add(u"Good"_qs, "/good");
    // Added second, so its outcome is lists[1] below.
    f.add(u"Flaky"_qs, "/flaky");
    // Rows that are not primed skip the first update, so the failure meets a list that has no copy
    // to fall back on.
    if (primed)
        QVERIFY(f.update().written);

    f.server.setScript("/flaky", failure);
    const UpdateReport report = f.update();
    QVERIFY(report.anyFailed());
    const ListOutcome& flaky = report.lists[1];
    QVERIFY(flaky.failed);
    QVERIFY2(flaky.result.startsWith(u"Failed: "_qs) && flaky.result.contains(why),
             qPrintable(flaky.result));
    QCOMPARE(flaky.usedCopy, primed);
    QVERIFY2(flaky.result.contains(primed ? u"kept the copy of"_qs : u"no copy"_qs),
             qPrintable(flaky.result));
    const QList<QByteArray> expected =
        primed ? QList<QByteArray>{"a.example", "b.example", "good.example"}
               : QList<QByteArray>{"good.example"};
    QCOMPARE(blockNamesIn(f.file()), expected);
    QVERIFY(f.file().startsWith(kEnded));
    QCOMPARE(f.stored(u"Flaky"_qs).lastResult, flaky.result);
    // Two is the count of the copy still in use; -1 stands for a list that has not been counted
    // yet.
    QCOMPARE(f.stored(u"Flaky"_qs).entryCount, primed ? qint64(2) : qint64(-1));
    QCOMPARE(f.stored(u"Good"_qs).lastResult, u"OK"_qs);
}

void TestListSubscriptions::uncachedListIsUsedAndReported()
{
    Fixture f;
    // A file where the cache directory should be: no copy can be kept.
    writeBytes(f.dir.filePath(u"cache"_qs), "not a directory");
    f.server.setScript("/list", serve(listBody({"a.example"})));
    f.add(u"One"_qs, "/list");
    const UpdateReport report = f.update();
    // Failing to keep a copy is not a failed list: the fetched names still go into the block. The
    // reason is added to the result after OK, where a person can see it.
    QVERIFY(!report.anyFailed());
    QVERIFY(report.written);
    QCOMPARE(blockNamesIn(f.file()), QList<QByteArray>{"a.example"});
    QVERIFY2(report.lists[0].result.startsWith(u"OK (The list could not be cached: "_qs),
             qPrintable(report.lists[0].result));
    QCOMPARE(f.stored(u"One"_qs).lastResult, report.lists[0].result);
}

void TestListSubscriptions::nameDroppedUpstreamLeaves()
{
    Fixture f;
    f.server.setScript("/list", serve(listBody({"a.example", "b.example"})));
    f.add(u"One"_qs, "/list");
    f.update();
    // The block is built from the new body and not merged with the old one, so b.example has to
    // disappear.
    f.server.setScript("/list", serve(listBody({"a.example"})));
    f.update();
    QCOMPARE(blockNamesIn(f.file()), QList<QByteArray>{"a.example"});
    QVERIFY(f.file().startsWith(kEnded));
}

void TestListSubscriptions::overlappingListsGiveEachNameOnce()
{
    Fixture f;
    const QList<QByteArray> names = {"b.example", "a.example", "c.example"};
    f.server.setScript("/one", serve(listBody(names)));
    // The same names in another format and packed with gzip, to show that repeats are found among
    // the parsed names and not in the raw text.
    f.server.setScript("/two", serve(gzip(listBody(names, Format::Plain))));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    const UpdateReport report = f.update();
    QCOMPARE(report.blockEntries, qint64(3));
    // Served as b, a, c and written as a, b, c: the block is sorted.
    QCOMPARE(blockNamesIn(f.file()), (QList<QByteArray>{"a.example", "b.example", "c.example"}));
}

void TestListSubscriptions::disabledListsLeaveTheBlock()
{
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example", "both.example"})));
    f.server.setScript("/two", serve(listBody({"two.example", "both.example"})));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    f.update();
    // The list was added as "Two": names of lists are found without regard to case.
    QVERIFY(f.subs().setEnabled(u"two"_qs, false).ok());
    UpdateReport report = f.update();
    // A list that is off keeps its place in the report, so the indexes still follow the stored
    // order.
    QCOMPARE(report.lists[1].result, u"Off"_qs);
    // two.example leaves with its list, while both.example stays because One holds it too.
    QCOMPARE(blockNamesIn(f.file()), (QList<QByteArray>{"both.example", "one.example"}));

    // With no list on, the block goes and the file is the person's own again.
    QVERIFY(f.subs().setEnabled(u"One"_qs, false).ok());
    const int requests = int(f.server.requests().size());
    report = f.update();
    // With no list on there is nothing to ask for, and the server must not be contacted at all.
    QCOMPARE(int(f.server.requests().size()), requests);
    QVERIFY(report.written);
    // The line break added below the last line stays, so the file equals kEnded and not kHosts.
    QCOMPARE(f.file(), kEnded);
    QCOMPARE(report.notes, QStringList{u"No list is on, so the managed block was removed."_qs});
}

void TestListSubscriptions::wildcardWhitelistKeepsNamesOut()
{
    Fixture f;
    QDir().mkpath(f.app(QString()));
    // Mixed case and CRLF line ends on purpose: neither may keep an entry from matching.
    writeBytes(f.app(u"whitelist.txt"_qs), "*.Example.com\r\nexact.example.net\r\n");
    f.server.setScript(
        "/list", serve(listBody({"example.com", "ads.example.com", "deep.ads.example.com",
                                 "notexample.com", "exact.example.net", "sub.exact.example.net"})));
    f.add(u"One"_qs, "/list");
    f.update();
    // The wildcard takes out example.com itself and names at any depth below it, but matches whole
    // labels, so notexample.com stays. An entry without a star takes out that one name, so
    // sub.exact.example.net stays.
    QCOMPARE(blockNamesIn(f.file()),
             (QList<QByteArray>{"notexample.com", "sub.exact.example.net"}));
}

void TestListSubscriptions::onlyOneListIsFetched()
{
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example"})));
    f.server.setScript("/two", serve(listBody({"two.example"})));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    f.update();
    const int requests = int(f.server.requests().size());
    // Both scripts change, but One is not asked for. The block must show its old one.example,
    // which proves that the name came from the copy.
    f.server.setScript("/one", serve(listBody({"new.example"})));
    f.server.setScript("/two", serve(listBody({"other.example"})));
    const UpdateReport report = f.update(u"TWO"_qs);
    QCOMPARE(int(f.server.requests().size()), requests + 1);
    QVERIFY(f.server.requests().constLast().startsWith("GET /two "));
    QVERIFY(report.lists[0].usedCopy);
    QVERIFY(!report.lists[0].fetched);
    QCOMPARE(blockNamesIn(f.file()), (QList<QByteArray>{"one.example", "other.example"}));

    // An unknown name is an error, not an update of nothing.
    const Result<UpdateReport> unknown = f.subs().update(u"Three"_qs);
    QVERIFY(!unknown.ok());
    QCOMPARE(unknown.error().kind, ErrorKind::NotFound);
}

void TestListSubscriptions::damagedBlockIsReported()
{
    Fixture f;
    f.server.setScript("/list", serve(listBody({"a.example"})));
    f.add(u"One"_qs, "/list");
    f.update();
    // A line of the person's own typed into the block: kept, and said so.
    QByteArray file = f.file();
    // The two replacements cover both blocking addresses; the one that does not match changes
    // nothing. For this file it is the second that adds the line.
    file.replace("0.0.0.0 a.example\n", "0.0.0.0 a.example\n10.0.0.5 nas.home\n");
    file.replace("127.0.0.1 a.example\n", "127.0.0.1 a.example\n10.0.0.5 nas.home\n");
    writeBytes(f.platform.hostsFile(), file);
    QVERIFY(f.session.document().reloadHosts().ok());
    const UpdateReport report = f.update();
    QVERIFY(!report.notes.isEmpty());
    QVERIFY(f.file().contains("\n10.0.0.5 nas.home\n"));
    // The typed line is still in the file but no longer between the markers, so the update moved
    // it out instead of writing over it.
    QCOMPARE(blockNamesIn(f.file()), QList<QByteArray>{"a.example"});
}

void TestListSubscriptions::whyFindsLinesListsAndWhitelist()
{
    // kHosts has nine lines, so the added ones are 10 and 11, and the begin marker of the block
    // comes on 12.
    Fixture f(kHosts + "\n127.0.0.1 Ads.Example.com other.example\n# 0.0.0.0 ads.example.com\n");
    f.server.setScript("/one", serve(listBody({"ads.example.com"})));
    f.server.setScript("/two", serve(listBody({"other.example"})));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    f.update();

    // Asked in another case and with the dot of a full name at its end; both have to be evened out
    // before comparing.
    Result<WhyReport> why = f.subs().why(u"ADS.example.com."_qs);
    QVERIFY(why.ok());
    QCOMPARE(why->lines.size(), std::size_t(2));
    QCOMPARE(why->lines[0].number, qsizetype(10));
    QCOMPARE(why->lines[0].row, qsizetype(10));
    QCOMPARE(why->lines[0].text, u"127.0.0.1 Ads.Example.com other.example"_qs);
    QVERIFY(!why->lines[0].inBlock);
    QCOMPARE(why->lines[1].number, qsizetype(13)); // below the begin marker on line 12
    QCOMPARE(why->lines[1].row, qsizetype(0));     // the table does not show the block
    QCOMPARE(why->lines[1].text, u"127.0.0.1 ads.example.com"_qs);
    QVERIFY(why->lines[1].inBlock);
    QCOMPARE(why->lists, QStringList{u"One"_qs});
    QCOMPARE(why->whitelistLine, QString());

    writeBytes(f.app(u"whitelist.txt"_qs), "*.example.com\n");
    // No update runs in between: the answer has to come from the whitelist as it is now, even
    // while the block still holds the name.
    why = f.subs().why(u"ads.example.com"_qs);
    QCOMPARE(why->whitelistLine, u"*.example.com"_qs);

    // Text that is not a host name is refused, and so is an address, instead of being answered
    // with an empty report.
    QCOMPARE(f.subs().why(u"not a name"_qs).error().kind, ErrorKind::Refused);
    QCOMPARE(f.subs().why(u"10.0.0.1"_qs).error().kind, ErrorKind::Refused);
}

// A filter list as EasyList is written: a header, a thousand rules that block no whole name,
// then its name rules and exceptions.
QByteArray filterListBody(const QByteArray& tail)
{
    QByteArray body = "[Adblock Plus 2.0]\n! Title: test\n";
    // Four lines a round, 250 rounds: the 1000 other rules the report has to count. fedex.com is
    // named in one of them and must be read neither as a name to block nor as an exception.
    for (int i = 0; i < 250; ++i)
        body += "fedex.com##+js(x)\n/ads/*\n||x" + QByteArray::number(i) +
                ".com^$third-party\nusaa.com#@#.ad\n";
    return body + tail;
}

void TestListSubscriptions::exceptionsLiftNamesFromEveryList()
{
    Fixture f;
    f.server.setScript("/hosts", serve(listBody({"a.example.com", "b.example.com", "c.example.com",
                                                 "fedex.com"})));
    f.server.setScript("/filter", serve(filterListBody("||d.example.com^\n||e.example.com^\n"
                                                       "@@||a.example.com^\n@@||d.example.com^|\n"
                                                       "@@||b.example.com^$important\n")));
    f.add(u"Hosts"_qs, "/hosts");
    f.add(u"Filter"_qs, "/filter");
    // b.example.com is now both whitelisted and excepted, which shows in the counts below which of
    // the two is applied first.
    writeBytes(f.app(u"whitelist.txt"_qs), "b.example.com\n");

    const UpdateReport report = f.update();
    QVERIFY(!report.anyFailed());
    // An exception lifts a name whichever list holds it; the whitelist counts first.
    QCOMPARE(blockNamesIn(f.file()),
             (QList<QByteArray>{"c.example.com", "e.example.com", "fedex.com"}));
    // d.example.com and e.example.com: the count is of the names the list gives, before its own
    // exception lifts the first of them.
    QCOMPARE(report.lists[1].entries, qint64(2));
    QCOMPARE(report.lists[1].skipped, u"1000 other adblock rules"_qs);
    QCOMPARE(report.blockEntries, qint64(3));
    // b.example.com counts here and not again among the exceptions, so the two numbers can be
    // added up.
    QCOMPARE(report.whitelisted, qint64(1));
    // a.example.com, which the other list holds, and d.example.com, which is in the same list as
    // its exception.
    QCOMPARE(report.excepted, qint64(2));
    QVERIFY2(updateReportText(report).endsWith(
                 u"Total: 3 entries in the block (1 taken out by the whitelist, 2 by exception "
                 "rules); the hosts file was written\n"_qs),
             qPrintable(updateReportText(report)));

    const Result<WhyReport> why = f.subs().why(u"a.example.com"_qs);
    QVERIFY(why.ok());
    // The name is not in the file, yet the report still says which list holds it and which rule
    // lifts it; otherwise its absence could not be explained.
    QVERIFY(why->lines.empty());
    QCOMPARE(why->lists, QStringList{u"Hosts"_qs});
    QCOMPARE(why->exceptions.size(), std::size_t(1));
    QCOMPARE(why->exceptions[0].list, u"Filter"_qs);
    QCOMPARE(why->exceptions[0].rule, u"@@||a.example.com^"_qs);
    QVERIFY(whyText(u"a.example.com"_qs, *why)
                .contains(u"exception: Filter: @@||a.example.com^ lifts it from the block\n"_qs));

    // Already so: the counts of what was taken out come from when the block was built.
    f.server.setScript("/hosts", status(304, "Not Modified"));
    f.server.setScript("/filter", status(304, "Not Modified"));
    const UpdateReport again = f.update();
    QVERIFY(!again.written);
    QCOMPARE(again.whitelisted, qint64(1));
    QCOMPARE(again.excepted, qint64(2));
}

void TestListSubscriptions::notModifiedKeepsTheCopysCounts_data()
{
    QTest::addColumn<bool>("blockChanged"); // false: the copy is not even read
    QTest::newRow("block as it was") << false;
    QTest::newRow("block changed by hand") << true;
}

// The counts and the note about the list have to be the same whether the copy is read again or the
// update leaves the block alone and relies on what was stored.
void TestListSubscriptions::notModifiedKeepsTheCopysCounts()
{
    QFETCH(bool, blockChanged);
    Fixture f;
    QByteArray rules;
    // Forty rules beside three that name a host. Two of the 43 rules give a usable name, about
    // 4.6%, which the note cuts to 4%. The repeated a.example.com counts towards that share but is
    // one entry.
    for (int i = 0; i < 40; ++i)
        rules += "||ads.example.com^$third-party\n";
    f.server.setScript("/list", serve("[Adblock Plus 2.0]\n||a.example.com^\n||a.example.com^\n"
                                      "||localhost^\n" +
                                          rules,
                                      {{"ETag", "\"v1\""}}));
    f.add(u"One"_qs, "/list");
    const UpdateReport first = f.update();
    const QString skipped = u"1 reserved name, 40 other adblock rules"_qs;
    const QString note = u"only 4% of its lines are names: is this a blocklist?"_qs;
    QCOMPARE(first.lists[0].skipped, skipped);
    QCOMPARE(first.lists[0].entries, qint64(1));
    QCOMPARE(first.lists[0].result, u"OK; "_qs + note);

    if (blockChanged) {
        QByteArray file = f.file();
        QVERIFY(file.contains(" a.example.com\n"));
        // Makes the block differ from the one last written, which forces the update to go back to
        // the copy.
        file.replace(" a.example.com\n", " b.example.com\n");
        writeBytes(f.platform.hostsFile(), file);
        QVERIFY(f.session.document().reloadHosts().ok());
    }
    f.server.setScript("/list", status(304, "Not Modified"));
    const UpdateReport again = f.update();
    QVERIFY(again.lists[0].notModified);
    QCOMPARE(again.written, blockChanged);
    QCOMPARE(again.lists[0].entries, qint64(1));
    QCOMPARE(again.lists[0].skipped, skipped);
    QCOMPARE(again.lists[0].result, u"Not modified; "_qs + note);
    // A row of the text report has its fields parted by tabs: name, result, entries, skipped.
    QVERIFY(updateReportText(again).startsWith(u"One\tNot modified; "_qs + note + u"\t1\t"_qs +
                                               skipped + u'\n'));
}

void TestListSubscriptions::twoBeginMarkersRefusedWhenEveryListIsCurrent_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("the whole marker again")
        << QByteArray(kBlockBeginMarker.data(), qsizetype(kBlockBeginMarker.size()));
    // The start of the marker alone has to be enough, with or without blanks before it, or a
    // damaged marker would pass for an ordinary comment.
    QTest::newRow("its start") << QByteArray("# >>> Trellowind lists");
    QTest::newRow("its start, indented") << QByteArray("  # >>> Trellowind lists (mine)");
}

void TestListSubscriptions::twoBeginMarkersRefusedWhenEveryListIsCurrent()
{
    QFETCH(QByteArray, marker);
    Fixture f;
    f.server.setScript("/list", serve(listBody({"a.example.com"}), {{"ETag", "\"v1\""}}));
    f.add(u"One"_qs, "/list");
    QVERIFY(f.update().written);
    QByteArray file = f.file();
    // Goes in right after the first line, so the added marker stands above the real one. No reload
    // follows, so the update has to find the change in the file by itself.
    file.insert(file.indexOf('\n') + 1, marker + '\n');
    writeBytes(f.platform.hostsFile(), file);

    // Every list answers 304: the update must still see what every other command sees.
    f.server.setScript("/list", status(304, "Not Modified"));
    const Result<UpdateReport> report = f.subs().update();
    QVERIFY(!report.ok());
    QVERIFY2(report.error().message.contains(u"more than one managed block marker"_qs),
             qPrintable(report.error().message));
    // With two markers it is unclear where the block begins, so a refusal has to leave the file
    // exactly as it was found.
    QCOMPARE(f.file(), file);
}

void TestListSubscriptions::captionCountsTheListsFetched()
{
    Fixture f;
    for (const char* name : {"one", "two", "three"}) {
        f.server.setScript(QByteArray("/") + name,
                           serve(listBody({QByteArray(name) + ".example.com"})));
        f.add(QString::fromLatin1(name), QByteArray("/") + name);
    }
    f.update();
    QVERIFY(f.shell.captions.contains(u"Updating lists: three (3 of 3)"_qs));
    // Cleared so that the next check cannot match a caption from the full update.
    f.shell.captions.clear();
    f.update(u"two"_qs);
    // The total counts the lists being fetched and not the ones stored: 1 of 1, not 2 of 3.
    QVERIFY2(f.shell.captions.contains(u"Updating lists: two (1 of 1)"_qs),
             qPrintable(f.shell.captions.join(u" | "_qs)));
}

void TestListSubscriptions::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("closing");
    QTest::newRow("Cancel Download") << false;
    QTest::newRow("the window closing") << true;
}

void TestListSubscriptions::cancelWritesNothing()
{
    QFETCH(bool, closing);
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example"})));
    f.add(u"One"_qs, "/one");
    f.update();
    const QByteArray before = f.file();
    // Kept to show that a cancelled update stores no results either.
    const QByteArray listsBefore = readBytes(f.app(u"lists.ini"_qs));

    HttpScript slow = serve(listBody({"new.example"}));
    slow.chunks = {"# part\n", "0.0.0.0 new.example\n"};
    // The server stops after the first piece, so the update cannot finish before the cancel
    // reaches it.
    slow.stallAfter = 1;
    f.server.setScript("/one", slow);
    bool sawTransfer = false;
    bool pagesHidden = false;
    // The update call does not return until the transfer is over, so both the look at its state
    // and the cancel have to happen from inside this callback.
    f.server.onPieceSent = [&](int) {
        sawTransfer = f.session.transfer().transferring();
        pagesHidden = !f.session.controls().state(ControlId::JvNavPanelPage2).visible;
        // As the window's Cancel Download button and its close event run them.
        if (closing)
            f.session.transfer().abortTransferForQuit();
        else
            f.session.transfer().cancelDownload();
    };
    ReplaceLog log(f.session);
    const Result<UpdateReport> report = f.subs().update();
    QVERIFY(!report.ok());
    QCOMPARE(report.error().kind, ErrorKind::Cancelled);
    QVERIFY(sawTransfer);
    QVERIFY(pagesHidden);
    QVERIFY(!f.session.transfer().transferring());
    QVERIFY(!f.subs().updating());
    // The page hidden during the transfer has to come back after a cancel as well, or the window
    // would stay without it.
    QVERIFY(f.session.controls().state(ControlId::JvNavPanelPage2).visible);
    QCOMPARE(log.versions.size(), 0);
    QCOMPARE(f.file(), before);
    QCOMPARE(readBytes(f.app(u"lists.ini"_qs)), listsBefore);
    // Both ways end in the same Cancelled error; the request to quit is what tells them apart.
    QCOMPARE(f.session.quitRequested(), closing);
}

void TestListSubscriptions::windowRowsShowTheReport()
{
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example"})));
    f.server.setScript("/two", serve(listBody({"two.example"})));
    f.add(u"One"_qs, "/one");
    f.add(u"Two"_qs, "/two");
    CommandCall call;
    // The window's box and the command line report one update with the same counts.
    f.shell.expectMessage(u"One: OK, 1 entry\nTwo: OK, 1 entry\n\nBlocked by the lists: 2 entries "
                          "(0 taken out by the whitelist, 0 by exception rules)."_qs);
    QVERIFY(findCommand(CommandId::UpdateAllLists)->run(f.session, call).ok());
    QCOMPARE(blockNamesIn(f.file()), (QList<QByteArray>{"one.example", "two.example"}));
    // The table shows the person's own lines: the block is kept out of it.
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(9));

    // Taken before the next update. The message gives the copy's time in local time and to the
    // minute, so the same form is built here.
    const QString copyTime =
        f.stored(u"Two"_qs).lastUpdated.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs);
    f.server.setScript("/two", serve("<html><body>Sign in</body></html>"));
    call.text = u"two"_qs;
    // Set up before the command runs, like the first one. One is not fetched and reports its copy;
    // Two fails but still gives the one entry of its copy, so the total stays 2 and nothing is
    // written.
    f.shell.expectMessage(u"One: from its copy, 1 entry\n"
                          "Two: Failed: The list is a web page, not a list of names: check its "
                          "address (kept the copy of "_qs +
                          copyTime +
                          u"), 1 entry\n\n"
                          "Blocked by the lists: 2 entries (0 taken out by the whitelist, 0 by "
                          "exception rules); the hosts file already held them."_qs);
    const Status done = findCommand(CommandId::UpdateList)->run(f.session, call);
    QVERIFY(!done.ok());
    QVERIFY(done.error().shown); // the window goes on
    QCOMPARE(f.shell.shownKinds.constLast(), MessageKind::Warning);

    // A refusal is shown, not left to end the window.
    QVERIFY(f.subs().setEnabled(u"two"_qs, false).ok());
    f.shell.expectMessage(u"The list \"Two\" is off: turn it on to update it"_qs);
    // A list that is off is refused when asked for by name, where an update of all lists just
    // reports it as off.
    QVERIFY(findCommand(CommandId::UpdateList)->run(f.session, call).error().shown);
    // Each message announced above must really have been shown.
    QVERIFY(f.shell.allShown());
}

void TestListSubscriptions::readOnlyHostsFileIsRefused()
{
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example"})));
    f.add(u"One"_qs, "/one");
    QVERIFY(f.platform.setReadOnly(f.platform.hostsFile(), true).ok());
    // The attribute was set behind the session's back, so it has to be read again.
    QVERIFY(f.session.document().reloadAttributesOnly().ok());
    const Result<UpdateReport> report = f.subs().update();
    QVERIFY(!report.ok());
    QCOMPARE(report.error().kind, ErrorKind::Refused);
    // The refusal comes before any download, so no transfer is spent on a file that cannot be
    // written.
    QCOMPARE(f.server.requests().size(), 0);
    // Not even the missing line break at the end has been added.
    QCOMPARE(f.file(), kHosts);
}

void TestListSubscriptions::editAndRemove()
{
    Fixture f;
    f.server.setScript("/one", serve(listBody({"one.example"})));
    f.add(u"One"_qs, "/one");
    f.update();
    const QString cacheDir = f.subs().cacheDirectory();
    // One list keeps two files in the cache; both have to go when its address changes.
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files).size(), 2);

    // A new name keeps the copy and the counts; a new address forgets both.
    QVERIFY(f.subs().editList(u"one"_qs, u"First"_qs, f.url("/one")).ok());
    QCOMPARE(f.stored(u"First"_qs).entryCount, qint64(1));
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files).size(), 2);
    // The list is now called First, and names that differ in case alone count as the same, so the
    // new list is refused.
    QCOMPARE(f.subs().addList(u"first"_qs, f.url("/x")).error().kind, ErrorKind::Refused);
    // Changing the case of a list's own name is no clash with itself. The new address is what
    // drops the copy and the count.
    QVERIFY(f.subs().editList(u"First"_qs, u"first"_qs, f.url("/moved")).ok());
    QCOMPARE(f.stored(u"first"_qs).entryCount, qint64(-1));
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files).size(), 0);

    QCOMPARE(f.subs().removeList(u"nope"_qs).error().kind, ErrorKind::NotFound);
    QCOMPARE(f.subs().setEnabled(u"nope"_qs, true).error().kind, ErrorKind::NotFound);
    // Found in spite of the other case, as in the other calls that take a name.
    QVERIFY(f.subs().removeList(u"FIRST"_qs).ok());
    QCOMPARE(f.subs().lists()->size(), std::size_t(0));
}

// Supplies main and runs the slots. The class with Q_OBJECT is declared in this source file, so
// the generated moc code has to be included below it.
QTEST_MAIN(TestListSubscriptions)
#include "test_list_subscriptions.moc"
