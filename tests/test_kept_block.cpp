// The lists' managed block in the hosts file: every command but an update works on the
// person's own lines, and the block goes back as the last update wrote it.
#include "cli/Cli.h"
#include "hosts/BlockingAddress.h"
#include "io/FileRoute.h"
#include "lists/ManagedBlock.h"
#include "session/EditorSession.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTest>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

const QString kSort = u"Press OK make changes to your Hosts file.\r\n"
                      "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kMerge = u"Press OK make changes to your Hosts file.\r\n"
                       "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;
const QString kReplace = u"Press OK to Replace Your Hosts File."_qs;
const QString kAppend = u"Press OK make changes to Append file to your Hosts file."_qs;

const QByteArray kDebian = "127.0.0.1\tlocalhost\n"
                           "127.0.1.1\tdebian.lan\tdebian\n"
                           "\n"
                           "# The following lines are desirable for IPv6 capable hosts\n"
                           "::1     localhost ip6-localhost ip6-loopback\n"
                           "ff02::1 ip6-allnodes\n"
                           "ff02::2 ip6-allrouters\n";
const QByteArray kDeveloper = "127.0.0.2 api.dev.test\n"
                              "127.0.0.3 db.dev.test # local db\n"
                              "0.0.0.0 ads.mine.test\n";
const std::vector<std::string_view> kNames = {"ads.example.com", "tracker.example.net",
                                              "zz.example.org"};

QByteArray block(std::string_view address = "127.0.0.1", std::string_view lineBreak = "\n")
{
    return QByteArray::fromStdString(blockText(kNames, address, lineBreak));
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// A file with a block, and the same file without it: the person's own lines.
struct Variant
{
    QByteArray withBlock;
    QByteArray own;
};

Variant variant(const QString& name)
{
    if (name == u"after"_qs) // own lines after the block too
        return {kDebian + block() + kDeveloper, kDebian + kDeveloper};
    if (name == u"crlf"_qs)
        return {crlf(kDebian + kDeveloper) + block("127.0.0.1", "\r\n"),
                crlf(kDebian + kDeveloper)};
    // A blocking entry gives Remove All Blocking Entries one to remove: on a file without one it
    // writes nothing, and the block stays where it is.
    if (name == u"no final line break"_qs)
        return {kDebian + "0.0.0.0 ads.mine.test\n" + block() + "127.0.0.5 last.test",
                kDebian + "0.0.0.0 ads.mine.test\n127.0.0.5 last.test"};
    return {kDebian + kDeveloper + block(), kDebian + kDeveloper};
}

struct Fixture : SessionFixture
{
    using SessionFixture::SessionFixture;
    QString chosen(const QByteArray& bytes)
    {
        const QString path = dir.filePath(u"chosen.txt"_qs);
        writeBytes(path, bytes);
        return path;
    }
};

// Runs one command as the window would, its prompts answered.
Status runCommand(Fixture& f, const QString& command)
{
    EditorSession& s = f.session;
    if (command == u"Sort File"_qs) {
        f.shell.expectAsk(kSort, true);
        return s.files().sortFileCommand();
    }
    if (command == u"Merge"_qs) {
        f.shell.expectOpenFile(f.chosen("127.0.0.1 merged.test\n0.0.0.0 merged2.test\n"));
        f.shell.expectAsk(kMerge, true);
        return s.files().mergeHostsFileCommand();
    }
    if (command == u"Replace"_qs) {
        f.shell.expectOpenFile(f.chosen("127.0.0.1 localhost\n0.0.0.0 replaced.test\n"));
        f.shell.expectAsk(kReplace, true);
        return s.files().replaceHostsFileCommand();
    }
    if (command == u"Append"_qs) {
        f.shell.expectOpenFile(f.chosen("0.0.0.0 appended.test\n"));
        f.shell.expectAsk(kAppend, true);
        return s.files().appendHostsFileCommand();
    }
    if (command == u"Remove All Blocking Entries"_qs) {
        f.shell.expectMessage(u"Your changes have been made"_qs);
        return s.lines().removeAllBlockingEntries();
    }
    if (command == u"Swap Localhost"_qs)
        return s.lines().swapLocalhost();
    if (command == u"Restore Backup"_qs) {
        f.shell.expectMessage(u"Backup Successfully Created"_qs);
        TW_TRY(s.files().createBackup());
        TW_TRY(s.lines().addLine(u"127.0.0.9 gone.test"_qs)); // undone by the restore
        f.shell.expectAsk(u"Press OK to restore Backup Hosts File."_qs, true);
        return s.files().restoreBackupCommand();
    }
    if (command == u"Restore Default"_qs) {
        f.shell.expectAsk(u"Press OK to Restore Microsofts original Hosts File"_qs, true);
        return s.files().restoreDefaultHostsCommand();
    }
    if (command == u"Add Line"_qs)
        return s.lines().addLine(u"127.0.0.9 added.test"_qs);
    if (command == u"Delete Line"_qs) {
        f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
        return s.lines().deleteLineCommand(1);
    }
    if (command == u"Toggle Comment"_qs)
        return s.lines().toggleComment(7);
    if (command == u"save"_qs)
        return s.document().saveTable(s.document().hostsPath());
    if (command == u"Remove Whitelist Items"_qs) {
        writeBytes(s.appFiles().whitelistPath(), "*.DEV.test\nads.mine.test\n");
        return s.whitelist().removeWhitelistItems();
    }
    if (command == u"Add in Whitelist Items"_qs) {
        writeBytes(s.appFiles().whitelistPath(), "*.example.com\nback.test\n");
        return s.whitelist().addInWhitelistItems();
    }
    QTest::qFail("no such command", __FILE__, __LINE__);
    return {};
}

const QStringList kCommands = {u"Sort File"_qs,
                               u"Merge"_qs,
                               u"Replace"_qs,
                               u"Append"_qs,
                               u"Remove All Blocking Entries"_qs,
                               u"Swap Localhost"_qs,
                               u"Restore Backup"_qs,
                               u"Restore Default"_qs,
                               u"Add Line"_qs,
                               u"Delete Line"_qs,
                               u"Toggle Comment"_qs,
                               u"save"_qs,
                               u"Remove Whitelist Items"_qs,
                               u"Add in Whitelist Items"_qs};

int beginMarkers(const QByteArray& file)
{
    return int(file.count(QByteArray::fromStdString(std::string(kBlockBeginMarker))));
}

void compareTables(const HostTable& got, const HostTable& want)
{
    QCOMPARE(got.rowCount(), want.rowCount());
    for (std::size_t r = 0; r < got.rowCount(); ++r) {
        QCOMPARE(got.address(r), want.address(r));
        QCOMPARE(got.host(r), want.host(r));
        QVERIFY(got.host(r).find("Trellowind lists") == std::string_view::npos);
    }
}

const QString kTwoBeginMarkers =
    u"The lists' block of the hosts file cannot be told apart from your own lines: The hosts "
    "file holds more than one managed block marker (line 16): remove the extra marker lines by "
    "hand, then update again.\n\nMend the marker lines in MemoPad (or run \"trellowind-cli "
    "update\", which says the same). Nothing was written."_qs;

// The privileged route as the helper takes it: the bytes handed over land in the file; what the
// session says it read is kept.
class FileWritingRoute : public FileRoute
{
public:
    explicit FileWritingRoute(QString path) : m_path(std::move(path)) {}
    bool takes(const std::string&) const override { return true; }
    Status replace(const std::string&, std::string_view bytes) override
    {
        const QByteArray text(bytes.data(), qsizetype(bytes.size()));
        given.append(text);
        writeBytes(m_path, text);
        return {};
    }
    void read(const std::string&, std::string_view bytes) override
    {
        reads.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    void replaced(const std::string&) override {}
    void overwriteApproved(const std::string&) override {}

    QList<QByteArray> given;
    QList<QByteArray> reads;

private:
    QString m_path;
};

struct CliRun
{
    int code;
    QByteArray out;
    QByteArray err;
};

CliRun runCliOn(const QString& hosts, const QString& data, const QStringList& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        runCli(QStringList{u"--hosts-file"_qs, hosts, u"--data-dir"_qs, data} + args, out, err);
    return {code, QByteArray::fromStdString(out.str()), QByteArray::fromStdString(err.str())};
}

} // namespace

class TestKeptBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsKeepTheBlock_data();
    void commandsKeepTheBlock();
    void importedBlockIsDropped_data();
    void importedBlockIsDropped();
    void damagedBlockGoesBackAsItWas_data();
    void damagedBlockGoesBackAsItWas();
    void untoldBlockRefuses_data();
    void untoldBlockRefuses();
    void memoPadShowsAndSavesTheWholeFile();
    void memoPadMendsTheMarkers();
    void blockPastTheFirstMebibyte();
    void privilegedRouteGetsTheBlock();
    void cliShowsOwnLinesAndKeepsTheBlock();
    void outsideChangeStillAsks();
    void wildcardWhitelistLines_data();
    void wildcardWhitelistLines();
};

void TestKeptBlock::commandsKeepTheBlock_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    for (const QString& file : {u"end"_qs, u"after"_qs, u"crlf"_qs, u"no final line break"_qs}) {
        for (const QString& command : kCommands)
            QTest::newRow(qPrintable(command + u", "_qs + file)) << command << file;
    }
}

void TestKeptBlock::commandsKeepTheBlock()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    const Variant v = variant(file);
    const bool crlfFile = file == u"crlf"_qs;

    // The same command on the person's own lines alone: what it must make of them.
    Fixture plain(v.own);
    QVERIFY(runCommand(plain, command).ok());
    QVERIFY(plain.shell.allShown());
    const QByteArray own = plain.file();

    Fixture f(v.withBlock);
    compareTables(f.session.document().table(), Fixture(v.own).session.document().table());
    const std::string before = f.session.document().localhostAddress();
    QVERIFY(runCommand(f, command).ok());
    QVERIFY(f.shell.allShown());
    const QByteArray written = f.file();
    // A Debian file keeps its LF line ends through every command, a Windows one its CR LF.
    QCOMPARE(written.count("\r\n"), crlfFile ? written.count('\n') : 0);
    QCOMPARE(written.count('\r'), written.count("\r\n"));

    QCOMPARE(beginMarkers(written), 1);
    const Result<BlockPlace> place = findManagedBlock(view(written));
    QVERIFY(place.ok());
    QVERIFY(place->found);
    QVERIFY(place->foreignLines.empty());
    QVERIFY(place->notes.isEmpty());
    // After the person's lines, at the end of the file.
    QCOMPARE(qsizetype(place->end), written.size());
    QCOMPARE(written.left(qsizetype(place->begin)), own);
    // The block's entries take the blocking address the person's own lines gave, or the other
    // after Swap Localhost.
    const std::string_view address =
        command == u"Swap Localhost"_qs ? otherBlockingAddress(before) : std::string_view(before);
    QCOMPARE(written.mid(qsizetype(place->begin)), block(address, crlfFile ? "\r\n" : "\n"));

    compareTables(f.session.document().table(), plain.session.document().table());
}

void TestKeptBlock::importedBlockIsDropped_data()
{
    QTest::addColumn<QString>("command");
    for (const QString& command : {u"Merge"_qs, u"Replace"_qs, u"Append"_qs})
        QTest::newRow(qPrintable(command)) << command;
}

void TestKeptBlock::importedBlockIsDropped()
{
    // A hosts file from another machine brings its own block: the imported lines come in
    // without it, and the hosts file keeps its own, once.
    QFETCH(QString, command);
    const QByteArray chosenOwn = "127.0.0.1 localhost\n0.0.0.0 imported.test\n";
    const QByteArray chosenBlock =
        QByteArray::fromStdString(blockText({"other.example"}, "0.0.0.0", "\n"));
    const auto run = [&](Fixture& f, const QByteArray& chosen) {
        const QString path = f.chosen(chosen);
        f.shell.expectOpenFile(path);
        f.shell.expectAsk(command == u"Merge"_qs     ? kMerge
                          : command == u"Replace"_qs ? kReplace
                                                     : kAppend,
                          true);
        return command == u"Merge"_qs     ? f.session.files().mergeHostsFileCommand()
               : command == u"Replace"_qs ? f.session.files().replaceHostsFileCommand()
                                          : f.session.files().appendHostsFileCommand();
    };
    Fixture plain(kDebian + kDeveloper);
    QVERIFY(run(plain, chosenOwn).ok());
    Fixture f(kDebian + kDeveloper + block());
    QVERIFY(run(f, chosenOwn + chosenBlock).ok());
    // Every blocking entry of the result is on 0.0.0.0: the block follows them.
    QCOMPARE(f.file(), plain.file() + block("0.0.0.0"));
    QVERIFY(f.shell.allShown());
}

void TestKeptBlock::damagedBlockGoesBackAsItWas_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QString>("command");
    const QByteArray whole = block();
    QByteArray added = whole;
    added.insert(whole.indexOf("127.0.0.1 tracker"), "127.0.0.1 mine.test\n");
    QByteArray noBegin = whole.mid(whole.indexOf('\n') + 1);
    QByteArray noEnd = whole.left(whole.lastIndexOf("# <<<"));
    for (const QString& command : {u"save"_qs, u"Swap Localhost"_qs, u"Sort File"_qs}) {
        QTest::newRow(qPrintable(u"line added inside, "_qs + command)) << added << command;
        QTest::newRow(qPrintable(u"begin marker gone, "_qs + command)) << noBegin << command;
        QTest::newRow(qPrintable(u"end marker gone, "_qs + command)) << noEnd << command;
    }
}

void TestKeptBlock::damagedBlockGoesBackAsItWas()
{
    // Only an update mends a block changed by hand: every other command puts it back as it
    // found it, re-addressed by nothing.
    QFETCH(QByteArray, damaged);
    QFETCH(QString, command);
    Fixture plain(kDebian + kDeveloper);
    QVERIFY(runCommand(plain, command).ok());

    Fixture f(kDebian + kDeveloper + damaged);
    compareTables(f.session.document().table(),
                  Fixture(kDebian + kDeveloper).session.document().table());
    QVERIFY(runCommand(f, command).ok());
    QVERIFY(f.shell.allShown());
    QCOMPARE(f.file(), plain.file() + damaged);
}

void TestKeptBlock::untoldBlockRefuses_data()
{
    QTest::addColumn<QString>("command");
    for (const QString& command :
         {u"save"_qs, u"Sort File"_qs, u"Merge"_qs, u"Replace"_qs, u"Append"_qs,
          u"Remove All Blocking Entries"_qs, u"Swap Localhost"_qs, u"Restore Default"_qs,
          u"Add Line"_qs, u"Toggle Comment"_qs, u"Remove Whitelist Items"_qs})
        QTest::newRow(qPrintable(command)) << command;
}

void TestKeptBlock::untoldBlockRefuses()
{
    // Two begin markers: which lines are the person's would be a guess. The command says so,
    // names the line, and writes nothing.
    QFETCH(QString, command);
    const QByteArray hosts = kDebian + kDeveloper + block() + block("127.0.0.1").left(80) + "\n";
    Fixture f(hosts);
    // The whole file shows: nothing is taken off.
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(hosts.count('\n')));
    if (command == u"Merge"_qs || command == u"Replace"_qs || command == u"Append"_qs) {
        f.shell.expectOpenFile(f.chosen("0.0.0.0 x.test\n"));
        f.shell.expectAsk(command == u"Merge"_qs     ? kMerge
                          : command == u"Replace"_qs ? kReplace
                                                     : kAppend,
                          true);
    } else if (command == u"Sort File"_qs) {
        f.shell.expectAsk(kSort, true);
    } else if (command == u"Restore Default"_qs) {
        f.shell.expectAsk(u"Press OK to Restore Microsofts original Hosts File"_qs, true);
    } else if (command == u"Remove Whitelist Items"_qs) {
        writeBytes(f.session.appFiles().whitelistPath(), "*.example.com\n");
    }
    f.shell.expectMessage(kTwoBeginMarkers);
    Status done;
    if (command == u"Merge"_qs)
        done = f.session.files().mergeHostsFileCommand();
    else if (command == u"Replace"_qs)
        done = f.session.files().replaceHostsFileCommand();
    else if (command == u"Append"_qs)
        done = f.session.files().appendHostsFileCommand();
    else if (command == u"Sort File"_qs)
        done = f.session.files().sortFileCommand();
    else if (command == u"Restore Default"_qs)
        done = f.session.files().restoreDefaultHostsCommand();
    else if (command == u"Remove Whitelist Items"_qs)
        done = f.session.whitelist().removeWhitelistItems();
    else if (command == u"Remove All Blocking Entries"_qs)
        done = f.session.lines().removeAllBlockingEntries();
    else
        done = runCommand(f, command);
    QVERIFY(!done.ok());
    QCOMPARE(done.error().kind, ErrorKind::Refused);
    QVERIFY(done.error().shown);
    QVERIFY(f.shell.allShown());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(hosts.count('\n')));
}

void TestKeptBlock::memoPadShowsAndSavesTheWholeFile()
{
    const QByteArray hosts = crlf(kDebian + kDeveloper) + block("127.0.0.1", "\r\n");
    Fixture f(hosts);
    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(text.ok());
    QVERIFY(text->contains(
        QString::fromUtf8(kBlockBeginMarker.data(), qsizetype(kBlockBeginMarker.size()))));
    // Saved as shown: the block is in the text, and none is put back after it.
    QVERIFY(f.session.modes().saveHostsAndExitMemoPad(*text).ok());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(beginMarkers(f.file()), 1);
    // Copy Hosts File to the clipboard copies the whole file too.
    f.shell.expectMessage(u"Copied to Clipboard"_qs);
    QVERIFY(f.session.lines().copyHostsToClipboard().ok());
    QCOMPARE(f.shell.clipboard, hosts);
    QVERIFY(f.shell.allShown());
}

void TestKeptBlock::blockPastTheFirstMebibyte()
{
    // The write looks for the block piece by piece: one whose marker spans two pieces is
    // found all the same.
    QByteArray own = "127.0.0.1 localhost\n";
    while (own.size() < (1 << 20) - 40)
        own += "0.0.0.0 filler" + QByteArray::number(own.size()) + ".test\n";
    own += QByteArray((1 << 20) - 10 - own.size(), '#') + "\n";
    Fixture f(own + block());
    QVERIFY(runCommand(f, u"save"_qs).ok());
    Fixture plain(own);
    QVERIFY(runCommand(plain, u"save"_qs).ok());
    // The filler entries are on 0.0.0.0: the block follows them.
    QCOMPARE(f.file(), plain.file() + block("0.0.0.0"));
}

void TestKeptBlock::memoPadMendsTheMarkers()
{
    // The way out of a block that cannot be told apart: MemoPad saves what it shows, and once
    // the extra marker is gone the commands work again.
    const QByteArray hosts = kDebian + block() + block("127.0.0.1").left(80) + "\n";
    Fixture f(hosts);
    f.shell.expectMessage(QString(kTwoBeginMarkers).replace(u"(line 16)"_qs, u"(line 13)"_qs));
    QVERIFY(!runCommand(f, u"Add Line"_qs).ok());
    QCOMPARE(f.file(), hosts);

    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(text.ok());
    QString mended = *text;
    mended.truncate(mended.lastIndexOf(u"# >>>"_qs));
    QVERIFY(f.session.modes().saveHostsAndExitMemoPad(mended).ok());
    QCOMPARE(beginMarkers(f.file()), 1);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(7));

    QVERIFY(runCommand(f, u"Add Line"_qs).ok());
    Fixture plain(kDebian);
    QVERIFY(runCommand(plain, u"Add Line"_qs).ok());
    // MemoPad kept the file's LF line ends, in the block too.
    QCOMPARE(f.file(), plain.file() + block());
    QVERIFY(f.shell.allShown());
}

void TestKeptBlock::privilegedRouteGetsTheBlock()
{
    // The helper is handed the whole file, block included, in one write; and the route is never
    // told that the file holds only the person's lines, or its next write would be refused.
    const QByteArray hosts = kDebian + kDeveloper + block();
    Fixture f(hosts);
    FileWritingRoute route(f.platform.hostsFile());
    f.platform.setHostsWriteRoute(&route);
    QVERIFY(f.session.document().reloadHosts().ok());
    QVERIFY(runCommand(f, u"Sort File"_qs).ok());
    QVERIFY(runCommand(f, u"Add Line"_qs).ok());
    QCOMPARE(route.given.size(), 2);
    QCOMPARE(route.given.back(), f.file());
    // ads.mine.test is on 0.0.0.0: the block follows it.
    QVERIFY(f.file().endsWith(block("0.0.0.0")));
    QCOMPARE(beginMarkers(f.file()), 1);
    QVERIFY(!route.reads.isEmpty());
    for (const QByteArray& read : std::as_const(route.reads))
        QCOMPARE(beginMarkers(read), 1);
    f.platform.setHostsWriteRoute(nullptr);
    QVERIFY(f.shell.allShown());
}

void TestKeptBlock::cliShowsOwnLinesAndKeepsTheBlock()
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_qs);
    const QString data = dir.filePath(u"data"_qs);
    writeBytes(hosts, "127.0.0.1 localhost\n" + block() + "0.0.0.0 mine.test\n");

    const CliRun shown = runCliOn(hosts, data, {u"show"_qs});
    QCOMPARE(shown.code, 0);
    QCOMPARE(shown.out, QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tmine.test\n"));

    const CliRun sorted = runCliOn(hosts, data, {u"sort"_qs});
    QCOMPARE(sorted.code, 0);
    // The one blocking entry is on 0.0.0.0: the sort and the block keep it there.
    QCOMPARE(readBytes(hosts), "127.0.0.1\tlocalhost\n\n0.0.0.0\tmine.test\n" + block("0.0.0.0"));

    // Two begin markers: the command refuses, says why on its output, and writes nothing.
    const QByteArray twice = readBytes(hosts) + block();
    writeBytes(hosts, twice);
    const CliRun refused = runCliOn(hosts, data, {u"add-line"_qs, u"0.0.0.0 x.test"_qs});
    QCOMPARE(refused.code, 1);
    QVERIFY(refused.out.contains("(line 9)"));
    QVERIFY(refused.out.contains("MemoPad"));
    QVERIFY(refused.err.startsWith("ERROR: "));
    QCOMPARE(readBytes(hosts), twice);
}

void TestKeptBlock::outsideChangeStillAsks()
{
    const QByteArray hosts = kDebian + kDeveloper + block();
    Fixture f(hosts);
    // Taking the block off at the load is no change: saving twice asks nothing.
    QVERIFY(f.session.document().saveTable(f.session.document().hostsPath()).ok());
    QVERIFY(f.session.document().saveTable(f.session.document().hostsPath()).ok());
    QVERIFY(f.shell.allShown());

    // Another program adds a line; the next write asks, and a no writes nothing.
    const QByteArray changed = f.file() + "10.0.0.1 vpn.internal\n";
    QTest::qWait(20); // a later modification time
    writeBytes(f.platform.hostsFile(), changed);
    f.shell.expectAsk(u"The hosts file was changed by another program since Trellowind read it."
                      "\r\n\r\nOverwrite it with your change (the other program's change is "
                      "lost), or reload it (your change is dropped)?"_qs,
                      false);
    const Status declined = f.session.lines().addLine(u"127.0.0.9 mine.test"_qs);
    QVERIFY(!declined.ok());
    QCOMPARE(declined.error().declined, DeclineReason::ChangedOnDisk);
    QCOMPARE(f.file(), changed);
    QVERIFY(f.shell.allShown());
}

void TestKeptBlock::wildcardWhitelistLines_data()
{
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray hosts = "127.0.0.1 localhost\n"
                             "0.0.0.0 example.com\n"
                             "0.0.0.0 ads.Example.COM\n"
                             "0.0.0.0 a.b.example.com\n"
                             "0.0.0.0 notexample.com\n"
                             "0.0.0.0 example.com.evil.net\n"
                             "0.0.0.0 Exact.test\n";
    QTest::newRow("*. covers the name and every name under it, case aside")
        << QByteArray("*.example.com\n") << hosts
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tnotexample.com\n"
                      "0.0.0.0\texample.com.evil.net\n0.0.0.0\tExact.test\n");
    QTest::newRow("*. in capitals, with blanks around")
        << QByteArray("  *.EXAMPLE.com \r\n") << hosts
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tnotexample.com\n"
                      "0.0.0.0\texample.com.evil.net\n0.0.0.0\tExact.test\n");
    // Nothing of the file matches: it is left as it is.
    QTest::newRow("exact lines match byte for byte")
        << QByteArray("exact.test\nExample.com\n") << hosts << hosts;
    QTest::newRow("a deeper *. line leaves the name above it")
        << QByteArray("*.b.example.com\nExact.test\n") << hosts
        << QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\texample.com\n"
                      "0.0.0.0\tads.Example.COM\n0.0.0.0\tnotexample.com\n"
                      "0.0.0.0\texample.com.evil.net\n");
    // Nothing of the file matches: it is left as it is.
    QTest::newRow("*. alone covers nothing") << QByteArray("*.\n*\n") << hosts << hosts;
}

void TestKeptBlock::wildcardWhitelistLines()
{
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, kept);
    Fixture f(hosts);
    writeBytes(f.session.appFiles().whitelistPath(), whitelist);
    QVERIFY(f.session.whitelist().removeWhitelistItems().ok());
    QCOMPARE(f.file(), kept);

    // Add in Whitelist Items puts back the exact lines only: a *. line names no host.
    Fixture g("127.0.0.1 localhost\n");
    writeBytes(g.session.appFiles().whitelistPath(), "*.example.com\nback.test\n  *.x.test\n");
    QVERIFY(g.session.whitelist().addInWhitelistItems().ok());
    Fixture exact("127.0.0.1 localhost\n");
    writeBytes(exact.session.appFiles().whitelistPath(), "back.test\n");
    QVERIFY(exact.session.whitelist().addInWhitelistItems().ok());
    QCOMPARE(g.file(), exact.file());
    QVERIFY(f.shell.allShown());
    QVERIFY(g.shell.allShown());
}

QTEST_GUILESS_MAIN(TestKeptBlock)
#include "test_kept_block.moc"
