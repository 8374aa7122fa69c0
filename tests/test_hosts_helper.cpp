// Writing the system hosts file for a user who may not: the route in the safe writer, the
// editor's side of the helper (through stand-ins for pkexec and the helper), and the real
// helper, run as root in a private mount namespace where /etc/hosts is a temporary file.
#include "io/SafeFileWriter.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"
#include "system/HostsHelperRoute.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace trellowind;
using namespace trellowind::test;

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table of rows for its partner. The tests that start the real helper skip
// themselves when the process is not root, so a run as an ordinary user covers the writer, the
// editor and the route but not the helper's own checks.
class TestHostsHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routedWritesReachTheRouteWhole_data();
    void routedWritesReachTheRouteWhole();
    void aRefusedRouteFailsTheSave();
    void otherFilesAreWrittenDirectly();
    void theEditorSavesThroughTheRoute_data();
    void theEditorSavesThroughTheRoute();
    void overwritingAnOutsideChangeTellsTheRoute();
    void helperRouteTakesOnlyTheSystemFileForAUser_data();
    void helperRouteTakesOnlyTheSystemFileForAUser();
    void helperRouteSendsWhatItRead();
    void helperRouteReportsRefusals_data();
    void helperRouteReportsRefusals();
    void helperRefusesCallers_data();
    void helperRefusesCallers();
    void helperRefusesAnyoneButRoot();
    void helperWritesTheBoundFile_data();
    void helperWritesTheBoundFile();
    void helperReplacesAtomicallyKeepingOwnerAndMode();
    void helperCreatesAFileEveryoneCanRead();
    void helperRefusesAChangeMadeWhileItWrites_data();
    void helperRefusesAChangeMadeWhileItWrites();
};

namespace {

// Takes one file; keeps what it was given and read.
class RecordingRoute : public FileRoute
{
public:
    // The path is turned into the file system's own bytes because takes() compares it with the
    // target byte for byte. Another spelling of the same file, for instance through a symbolic
    // link, would not match.
    explicit RecordingRoute(QString path) : m_path(QFile::encodeName(path).toStdString()) {}
    bool takes(const std::string& target) const override { return target == m_path; }
    // The text is recorded before the refusal is looked at, so a refused save still shows up in
    // `given`. The bytes are copied because the view belongs to the caller and need not outlive
    // the call.
    Status replace(const std::string&, std::string_view bytes) override
    {
        given.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
        if (!refusal.isEmpty())
            return makeError(refusal);
        return {};
    }
    void read(const std::string&, std::string_view bytes) override
    {
        seen = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    void replaced(const std::string& target) override
    {
        replacedDirectly << QString::fromStdString(target);
    }
    // Counted, not just flagged, so that a test can tell one approval from two.
    void overwriteApproved(const std::string&) override { ++overwrites; }

    // One entry per replace() call: the size shows whether the writer joined its pieces into one
    // text or sent them separately.
    QList<QByteArray> given;
    QByteArray seen;
    // Empty means the route accepts the write; otherwise this is the error message replace() fails
    // with.
    QString refusal;
    // Files the writer wrote by itself and then reported, spelled as the writer spelled them.
    QStringList replacedDirectly;
    int overwrites = 0;

private:
    std::string m_path;
};

// Lower-case hexadecimal, 64 characters, which is the form of the checksums on the helper's
// command line.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Stand-ins for pkexec and the helper: pkexec runs its arguments (or answers as it does when
// the person dismisses the dialog); the helper records its arguments and standard input.
struct FakeHelper
{
    FakeHelper()
    {
        hosts = dir.filePath(u"hosts"_qs);
        writeBytes(hosts, "127.0.0.1 localhost\n");
        pkexec = dir.filePath(u"pkexec"_qs);
        helper = dir.filePath(u"helper"_qs);
        // A file named like the script plus ".exit" holds the code to exit with, and the helper is
        // then not started. Without that file the script replaces itself by its arguments, so the
        // helper's exit code and error text come back unchanged.
        writeScript(pkexec, "#!/bin/sh\nif [ -f \"$0.exit\" ]; then exit $(cat \"$0.exit\"); fi\n"
                            "PKEXEC_UID=1000 exec \"$@\"\n");
        // The arguments are appended, one line per call, while the input file holds just the
        // latest call's text. Standard input is read to its end before the "say" file is looked
        // at, so the sender can finish even when the answer is a refusal. The script leaves the
        // hosts file alone.
        writeScript(helper, "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" >> \"$d/args\"\n"
                            "cat > \"$d/input\"\n"
                            "if [ -f \"$d/say\" ]; then cat \"$d/say\" >&2; exit 1; fi\n");
    }
    // The execute permission is set after writing, because the system refuses to start a script
    // without it.
    static void writeScript(const QString& path, const QByteArray& text)
    {
        writeBytes(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The defaults describe an ordinary user who may not write the file. The user id and the
    // answer to "may write" are passed in and not asked of the system, so the results are the same
    // when the tests run as root, who could write the file anyway.
    HostsHelperRoute::Setup setup(uid_t euid = 1000, bool mayWrite = false) const
    {
        return {hosts, helper, pkexec, euid, [mayWrite](const std::string&) { return mayWrite; }};
    }
    // The lines of the calls so far, oldest first; a test that wants the latest call looks at the
    // end.
    QByteArray args() const { return readBytes(dir.filePath(u"args"_qs)); }
    QByteArray input() const { return readBytes(dir.filePath(u"input"_qs)); }

    // Owns the scripts, the hosts file and the records; they are deleted with this object, so it
    // has to outlive the route that uses their paths.
    QTemporaryDir dir;
    QString hosts;
    QString pkexec;
    QString helper;
};

// The path is compiled in by the build, so the tests run the helper that was built and not one
// installed on the machine.
QString helperBinary()
{
    return QString::fromUtf8(TRELLOWIND_HELPER_BINARY);
}

// How the helper ended: its exit code and what it wrote to standard error.
struct Run
{
    int exitCode = -1;
    QByteArray err;
};

// The helper as pkexec would start it (root, PKEXEC_UID set) inside a fresh mount namespace
// after `setup` (shell commands) has bound its files into place.
Run inNamespace(const QString& setup, const QString& request, const QByteArray& input,
                bool asPkexec = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // In the other case the variable is removed, not merely left alone, since the tests' own
    // environment might carry one.
    if (asPkexec)
        env.insert(u"PKEXEC_UID"_qs, u"1000"_qs);
    else
        env.remove(u"PKEXEC_UID"_qs);
    p.setProcessEnvironment(env);
    // The word after the command string becomes $0 of the shell, so the helper's path needs no
    // quoting. The && matters: if a mount failed and the helper ran all the same, it would work on
    // the machine's real /etc/hosts. Private propagation keeps the mounts from reaching the rest
    // of the system, and exec makes the exit code the helper's own. `setup` and `request` are
    // shell text, so callers must quote paths in them.
    p.start(u"unshare"_qs, {u"-m"_qs, u"--propagation"_qs, u"private"_qs, u"sh"_qs, u"-c"_qs,
                            setup + u" && exec \"$0\" "_qs + request, helperBinary()});
    p.waitForStarted();
    p.write(input);
    // Closing the channel gives the helper its end of input; without it the helper would go on
    // waiting for more text. Qt closes it after the bytes still queued have been sent.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardError()};
}

// Being root is not enough, since a container may forbid new mount namespaces. So one is really
// created, with a command that does nothing, and the answer is yes when that exits with 0.
bool canUseNamespaces()
{
    if (::geteuid() != 0)
        return false;
    return QProcess::execute(u"unshare"_qs, {u"-m"_qs, u"true"_qs}) == 0;
}

} // namespace

void TestHostsHelper::routedWritesReachTheRouteWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::newRow("one line") << QList<QByteArray>{"127.0.0.1 localhost\r\n"};
    // No write() call is made at all here, yet commit() must still hand the route one text, an
    // empty one.
    QTest::newRow("empty file") << QList<QByteArray>{};
    QByteArray big(3 << 20, 'a');
    // Breaks at index 0, 37, 74 and so on leave 36 letters between two of them.
    for (qsizetype i = 0; i < big.size(); i += 37)
        big[i] = '\n';
    // Small pieces past the buffer's size, then one larger than the buffer.
    QList<QByteArray> pieces;
    // A piece is 23 to 27 bytes long depending on the digits of its number; the 40000 pieces come
    // to 1,068,890 bytes.
    for (int i = 0; i < 40000; ++i)
        pieces << "0.0.0.0 host" + QByteArray::number(i) + ".example\r\n";
    // The short line after the 3 MiB piece shows whether the order holds when small and large
    // pieces are mixed.
    pieces << big << "# end\r\n";
    QTest::newRow("a large file in pieces") << pieces;
}

// Writes a file in pieces through a route that takes it. The writer has to collect them and call
// the route once, on commit, with exactly the same bytes in the same order, and must leave the
// directory as it was.
void TestHostsHelper::routedWritesReachTheRouteWhole()
{
    QFETCH(QList<QByteArray>, pieces);
    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_qs);
    writeBytes(hosts, "old\n");
    RecordingRoute route(hosts);
    // The policy carries a plain pointer to the route, so the route is declared first and outlives
    // both the policy and the writer.
    const WritePolicy policy{FileKind::Hosts, nullptr, &route};
    SafeFileWriter writer(hosts, {}, policy);
    QVERIFY(writer.open());
    QByteArray all;
    for (const QByteArray& piece : pieces) {
        QVERIFY(writer.write(std::string_view(piece.constData(), std::size_t(piece.size()))));
        all += piece;
    }
    QVERIFY(writer.commit());
    // One call however many pieces were written: 40002 pieces in the largest row still give a
    // single text. A route that asks for a password would otherwise ask again and again.
    QCOMPARE(route.given.size(), 1);
    QCOMPARE(route.given.front(), all);
    // Nothing was written here: the route does it.
    QCOMPARE(readBytes(hosts), QByteArray("old\n"));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"hosts"_qs});
    // What the loader reads of a file the route takes is passed on.
    policy.noteRead(hosts, "old\n");
    QCOMPARE(route.seen, QByteArray("old\n"));
}

// When the route refuses, the error has to reach the caller word for word, and the writer must not
// fall back to writing the file itself.
void TestHostsHelper::aRefusedRouteFailsTheSave()
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_qs);
    writeBytes(hosts, "old\n");
    RecordingRoute route(hosts);
    route.refusal = u"Authentication was dismissed or refused; the hosts file was not changed."_qs;
    const Status written =
        writeFileSafely(hosts, "new\n", {}, WritePolicy{FileKind::Hosts, nullptr, &route});
    QVERIFY(!written);
    QCOMPARE(written.error().message, route.refusal);
    QCOMPARE(readBytes(hosts), QByteArray("old\n"));
}

// A path the route does not take is written in the ordinary way even though a route is set. The
// route is told of the write afterwards through replaced(), but gets neither the text nor what was
// read.
void TestHostsHelper::otherFilesAreWrittenDirectly()
{
    QTemporaryDir dir;
    RecordingRoute route(dir.filePath(u"hosts"_qs));
    const WritePolicy policy{FileKind::Own, nullptr, &route};
    const QString other = dir.filePath(u"whitelist.txt"_qs);
    QVERIFY(writeFileSafely(other, "a.example\r\n", {}, policy));
    QCOMPARE(readBytes(other), QByteArray("a.example\r\n"));
    QVERIFY(route.given.isEmpty());
    // The writer reports the resolved path, which differs from `other` when the temporary
    // directory lies behind a symbolic link. It is worked out after the save because Qt returns an
    // empty string for a file that does not exist.
    QCOMPARE(route.replacedDirectly, QStringList{QFileInfo(other).canonicalFilePath()});
    policy.noteRead(other, "x");
    QVERIFY(route.seen.isEmpty());
}

// The refusal text has an effect only together with `routed`, as the route is not installed
// otherwise.
void TestHostsHelper::theEditorSavesThroughTheRoute_data()
{
    QTest::addColumn<bool>("routed");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a file the user may write: directly") << false << QString();
    QTest::newRow("through the helper") << true << QString();
    QTest::newRow("authentication dismissed")
        << true << u"Authentication was dismissed or refused; the hosts file was not changed."_qs;
}

// Deletes a line in a whole editor session and follows the save to its end: into the file when no
// route is set, into the route when there is one, and back to the caller as an error when the
// route refuses.
void TestHostsHelper::theEditorSavesThroughTheRoute()
{
    QFETCH(bool, routed);
    QFETCH(QString, refusal);
    SessionFixture f("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    // Deleting asks first; the answer is given in advance, and true stands for OK.
    f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    RecordingRoute route(f.platform.hostsFile());
    route.refusal = refusal;
    if (routed)
        f.platform.setHostsWriteRoute(&route);
    // Rows count from 0, so this is the a.example line.
    const Status deleted = f.session.lines().deleteLineCommand(1);
    if (!refusal.isEmpty()) {
        // A failed save, in the helper's words; nothing was written.
        QVERIFY(!deleted);
        // The message passes through the writer and the session unchanged, so the person reads the
        // route's own explanation.
        QCOMPARE(deleted.error().message, refusal);
        QCOMPARE(f.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example\n"));
        return;
    }
    QVERIFY(deleted);
    // The file's own LF line ends are kept.
    if (routed) {
        // Saving writes the table out anew with a tab between address and host, which is why the
        // untouched first line differs from the file it came from. The file on disk keeps its old
        // text because the recording route writes nothing.
        QCOMPARE(route.given, QList<QByteArray>{"127.0.0.1\tlocalhost\n"});
        QCOMPARE(f.file(), QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example\n"));
    } else {
        QCOMPARE(f.file(), QByteArray("127.0.0.1\tlocalhost\n"));
    }
}

void TestHostsHelper::overwritingAnOutsideChangeTellsTheRoute()
{
    // The helper compares the file with what was read; after "Overwrite" it must expect the
    // other program's version, or the overwrite could never happen.
    SessionFixture f("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    RecordingRoute route(f.platform.hostsFile());
    f.platform.setHostsWriteRoute(&route);
    // The session has already read its file, so from here on the disk holds a line the session
    // does not know about.
    writeBytes(f.platform.hostsFile(), "127.0.0.1 localhost\n10.8.0.1 vpn\n0.0.0.0 a.example\n");
    // Two questions are answered: the deletion itself, then the one about the other program's
    // change. True to the second means overwrite.
    f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    f.shell.expectAsk(u"The hosts file was changed by another program since Trellowind read "
                      "it.\r\n\r\nOverwrite it with your change (the other program's change is "
                      "lost), or reload it (your change is dropped)?"_qs,
                      true);
    QVERIFY(f.session.lines().deleteLineCommand(1));
    QCOMPARE(route.overwrites, 1);
    // The vpn line is missing from the text sent, just as the question warned.
    QCOMPARE(route.given, QList<QByteArray>{"127.0.0.1\tlocalhost\n"});
}

void TestHostsHelper::helperRouteTakesOnlyTheSystemFileForAUser_data()
{
    QTest::addColumn<int>("euid");
    QTest::addColumn<bool>("mayWrite");
    QTest::addColumn<bool>("otherFile");
    QTest::addColumn<bool>("helperInstalled");
    QTest::addColumn<bool>("takes");
    // The one row in which the route takes the file. The rows after it change a single condition
    // each, so a failing row names the check that broke.
    QTest::newRow("a user who may not write it") << 1000 << false << false << true << true;
    QTest::newRow("root writes it itself") << 0 << false << false << true << false;
    QTest::newRow("a user who may write it") << 1000 << true << false << true << false;
    QTest::newRow("any other file") << 1000 << false << true << true << false;
    QTest::newRow("no helper installed") << 1000 << false << false << false << false;
}

void TestHostsHelper::helperRouteTakesOnlyTheSystemFileForAUser()
{
    QFETCH(int, euid);
    QFETCH(bool, mayWrite);
    QFETCH(bool, otherFile);
    QFETCH(bool, helperInstalled);
    QFETCH(bool, takes);
    FakeHelper fake;
    // The helper is removed before the route is built, so the outcome does not depend on when the
    // route looks for it.
    if (!helperInstalled)
        QVERIFY(QFile::remove(fake.helper));
    const HostsHelperRoute route(fake.setup(uid_t(euid), mayWrite));
    const QString path = otherFile ? fake.dir.filePath(u"other"_qs) : fake.hosts;
    // The file is created in either case, so a "no" for the other path cannot come from the file
    // being missing.
    writeBytes(path, "x\n");
    QCOMPARE(route.takesPath(path), takes);
}

// Follows the checksum the route sends along as "what the file should contain now". It starts as
// that of the content read, moves on to that of the text last written, and after an approved
// overwrite becomes that of what is on disk.
void TestHostsHelper::helperRouteSendsWhatItRead()
{
    FakeHelper fake;
    HostsHelperRoute route(fake.setup());
    // The route is handed the resolved path, as the writer does it.
    const std::string target = QFileInfo(fake.hosts).canonicalFilePath().toStdString();
    route.read(target, "127.0.0.1 localhost\n");
    QVERIFY(route.replace(target, "0.0.0.0 a.example\r\n"));
    QCOMPARE(fake.input(), QByteArray("0.0.0.0 a.example\r\n"));
    // The checksum of the content read, then of the content the helper wrote.
    QVERIFY(route.replace(target, "0.0.0.0 b.example\r\n"));
    QCOMPARE(fake.args(), "write " + sha256("127.0.0.1 localhost\n") + ' ' +
                              sha256("0.0.0.0 a.example\r\n") + "\nwrite " +
                              sha256("0.0.0.0 a.example\r\n") + ' ' +
                              sha256("0.0.0.0 b.example\r\n") + '\n');
    // Overwriting another program's change: the checksum of what is there now.
    writeBytes(fake.hosts, "theirs\n");
    // The other program's text has to be on disk by now, as its checksum is what the next request
    // must carry.
    route.overwriteApproved(target);
    QVERIFY(route.replace(target, "mine\n"));
    QVERIFY(fake.args().endsWith(
        QByteArray("write " + sha256("theirs\n") + ' ' + sha256("mine\n") + '\n')));
    // Making the file immutable goes through the same helper with words in place of checksums:
    // true is sent as "on".
    QVERIFY(route.setImmutable(true));
    QVERIFY(fake.args().endsWith("immutable on\n"));
}

void TestHostsHelper::helperRouteReportsRefusals_data()
{
    QTest::addColumn<QByteArray>("pkexecExit");
    QTest::addColumn<QByteArray>("helperSays");
    QTest::addColumn<QString>("message");
    // 126 is pkexec's own exit code for a dismissed dialog. The helper was not started, so there
    // is no text of its own to show.
    QTest::newRow("dialog dismissed")
        << QByteArray("126") << QByteArray()
        << u"Authentication was dismissed or refused; the hosts file was not changed."_qs;
    // 127 is what pkexec exits with when it could not get an authorization or failed itself.
    QTest::newRow("no agent") << QByteArray("127") << QByteArray()
                              << u"No one could be asked for the administrator's password (is a "
                                 "polkit agent running?); the hosts file was not changed."_qs;
    // Here pkexec succeeds and the helper fails, so its error text becomes the message, without
    // the line break at the end.
    QTest::newRow("helper refuses")
        << QByteArray() << QByteArray("The hosts file was changed by another program.\n")
        << u"The hosts file was changed by another program."_qs;
}

void TestHostsHelper::helperRouteReportsRefusals()
{
    QFETCH(QByteArray, pkexecExit);
    QFETCH(QByteArray, helperSays);
    QFETCH(QString, message);
    FakeHelper fake;
    if (!pkexecExit.isEmpty())
        writeBytes(fake.pkexec + u".exit"_qs, pkexecExit);
    if (!helperSays.isEmpty())
        writeBytes(fake.dir.filePath(u"say"_qs), helperSays);
    HostsHelperRoute route(fake.setup());
    const Status written =
        writeFileSafely(fake.hosts, "new\n", {}, WritePolicy{FileKind::Hosts, nullptr, &route});
    QVERIFY(!written);
    QCOMPARE(written.error().message, message);
    QCOMPARE(readBytes(fake.hosts), QByteArray("127.0.0.1 localhost\n"));
}

// Requests the helper must turn down. Exit code 2 with a usage text means the request itself is
// malformed; 1 means a well-formed request was refused.
void TestHostsHelper::helperRefusesCallers_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("asPkexec");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("says");
    // Must match the content helperRefusesCallers() puts in the file, or the rows would fail on
    // the old checksum before reaching the check they are about.
    const QByteArray current = sha256("127.0.0.1 localhost\n");
    // Builds a well-formed request: the checksum of the content expected in the file, then that of
    // the text to follow.
    const auto write = [&](const QByteArray& old, const QByteArray& text) -> QString {
        return u"write "_qs + QString::fromLatin1(old) + u' ' + QString::fromLatin1(sha256(text));
    };
    // Request and text are valid, so the missing PKEXEC_UID is the sole reason to refuse.
    QTest::newRow("not started by pkexec")
        << write(current, "x\n") << false << QByteArray("x\n") << 1
        << QByteArray("runs only as root, started by pkexec");
    QTest::newRow("unknown request")
        << u"remove"_qs << true << QByteArray() << 2 << QByteArray("usage:");
    // The helper takes no path; a word that is not a checksum in that place is a usage error.
    QTest::newRow("a path instead of a checksum")
        << u"write /etc/shadow "_qs + QString::fromLatin1(sha256("x\n")) << true
        << QByteArray("x\n") << 2 << QByteArray("usage:");
    QTest::newRow("no checksum of the text") << u"write "_qs + QString::fromLatin1(current) << true
                                             << QByteArray("x\n") << 2 << QByteArray("usage:");
    QTest::newRow("one argument too many") << write(current, "x\n") + u" /tmp/x"_qs << true
                                           << QByteArray("x\n") << 2 << QByteArray("usage:");
    // The request is in order, but the file does not have the content the first checksum names.
    QTest::newRow("the file changed since it was read")
        << write(sha256("something else\n"), "x\n") << true << QByteArray("x\n") << 1
        << QByteArray("changed by another program");
    // The length is given because a plain C string would end at the NUL: the four bytes are a,
    // NUL, b and a line feed.
    QTest::newRow("a NUL byte") << write(current, QByteArray("a\0b\n", 4)) << true
                                << QByteArray("a\0b\n", 4) << 1 << QByteArray("NUL byte");
    // 268,435,457 bytes, one more than allowed. The checksum belongs to a different text, yet the
    // size is what gets reported, so the limit has to be applied before the checksum is compared.
    QTest::newRow("more than 256 MiB")
        << write(current, "a") << true << QByteArray((qsizetype(256) << 20) + 1, 'a') << 1
        << QByteArray("larger than 256 MiB");
    // The editor died half-way through sending: the short text is not written.
    QTest::newRow("an incomplete text")
        << write(current, "0.0.0.0 a.example\n0.0.0.0 b.example\n") << true
        << QByteArray("0.0.0.0 a.example\n0.0.0.0 b") << 1 << QByteArray("arrived incomplete");
}

void TestHostsHelper::helperRefusesCallers()
{
    QFETCH(QString, request);
    QFETCH(bool, asPkexec);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, says);
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m)");
    QTemporaryDir dir;
    const QString file = dir.filePath(u"hosts"_qs);
    writeBytes(file, "127.0.0.1 localhost\n");
    // The bind mount makes /etc/hosts inside the namespace the very file created here, so the
    // check below sees whatever the helper did to it.
    const Run run =
        inNamespace(u"mount --bind '"_qs + file + u"' /etc/hosts"_qs, request, input, asPkexec);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(says), run.err.constData());
    // Whatever the reason for refusing, the file must be left exactly as it was.
    QCOMPARE(readBytes(file), QByteArray("127.0.0.1 localhost\n"));
}

void TestHostsHelper::helperRefusesAnyoneButRoot()
{
    // Root is needed to switch to another user, which setpriv does.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(u"setpriv"_qs).isEmpty())
        QSKIP("needs root and setpriv to run the helper as another user");
    // PKEXEC_UID in the environment proves nothing by itself: the caller must be root.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PKEXEC_UID"_qs, u"65534"_qs);
    p.setProcessEnvironment(env);
    // Group and supplementary groups are dropped along with the user, so nothing of root's rights
    // is left. No namespace is needed: the request does not concern the hosts file and is to be
    // refused anyway.
    p.start(u"setpriv"_qs, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs,
                            helperBinary(), u"flush-nscd"_qs});
    QVERIFY(p.waitForFinished(30000));
    // 1 is the refusal of the caller; 2 would mean the request was not understood.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("runs only as root, started by pkexec"));
}

void TestHostsHelper::helperWritesTheBoundFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("a blocklist") << QByteArray("127.0.0.1 localhost\r\n0.0.0.0 ads.example\r\n");
    // The file format is the user's: bytes that are not UTF-8 and odd lines pass as they are.
    QTest::newRow("any bytes") << QByteArray("# caf\xe9\r\n\t0.0.0.0   x\n\rlast");
    // The helper gets its end of input at once and has to accept that as a complete, empty text
    // because the checksum agrees.
    QTest::newRow("empty") << QByteArray();
}

void TestHostsHelper::helperWritesTheBoundFile()
{
    QFETCH(QByteArray, text);
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m)");
    QTemporaryDir dir;
    const QString file = dir.filePath(u"hosts"_qs);
    writeBytes(file, "127.0.0.1 localhost\n");
    // A fixed mode, so that the comparison after the run does not depend on the umask of the
    // tests.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    // A bind-mounted file cannot be renamed over: the helper writes it in place, keeping a
    // rescue copy in its own directory (a private tmpfs here).
    const QString state = dir.filePath(u"state"_qs);
    QVERIFY(QDir().mkpath(state));
    // The temporary state directory is bound over the helper's own, so the rescue copy can still
    // be read here once the namespace is gone.
    const Run run =
        inNamespace(u"mount --bind '"_qs + file +
                        u"' /etc/hosts && mkdir -p "
                        "/var/lib/trellowind && mount --bind '"_qs +
                        state + u"' /var/lib/trellowind"_qs,
                    u"write "_qs + QString::fromLatin1(sha256("127.0.0.1 localhost\n")) + u' ' +
                        QString::fromLatin1(sha256(text)),
                    text);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(readBytes(file), text);
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
    // The copy holds the content from before the save.
    QCOMPARE(readBytes(state + u"/hosts.before-save"_qs), QByteArray("127.0.0.1 localhost\n"));
    // Mode 0700. Qt reports the rights of the owner and of the current user separately, and since
    // root is both here, the two sets appear together.
    QCOMPARE(QFileInfo(state).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ExeUser);
}

// Covers the other way of writing, where a new file takes the old one's place. Owner, mode and
// extended attributes belong to the file and not to its name, so the helper has to carry them
// over.
void TestHostsHelper::helperReplacesAtomicallyKeepingOwnerAndMode()
{
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m)");
    // /etc itself is a temporary directory here, so the file can be renamed over.
    QTemporaryDir etc;
    const QString file = etc.filePath(u"hosts"_qs);
    writeBytes(file, "127.0.0.1 localhost\n");
    const QByteArray native = QFile::encodeName(file);
    // Not 0644, so a helper that gave the new file a standard mode would be caught.
    QVERIFY(::chmod(native.constData(), 0640) == 0);
    // A group other than root's own, which a newly created file would normally get.
    QVERIFY(::chown(native.constData(), 0, 4) == 0);
    // Not every file system supports user attributes, so they are checked at the end only if this
    // one could be set.
    const bool attributes =
        ::setxattr(native.constData(), "user.trellowind.test", "kept", 4, 0) == 0;
    struct stat before = {};
    QVERIFY(::stat(native.constData(), &before) == 0);
    const Run run =
        inNamespace(u"mount --bind '"_qs + etc.path() + u"' /etc"_qs,
                    u"write "_qs + QString::fromLatin1(sha256("127.0.0.1 localhost\n")) + u' ' +
                        QString::fromLatin1(sha256("0.0.0.0 new.example\n")),
                    "0.0.0.0 new.example\n");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    struct stat after = {};
    QVERIFY(::stat(native.constData(), &after) == 0);
    QCOMPARE(readBytes(file), QByteArray("0.0.0.0 new.example\n"));
    // Both files exist until the rename, so the new one cannot have been given the old inode
    // number.
    QVERIFY(after.st_ino != before.st_ino); // a new file renamed into place
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, uid_t(0));
    QCOMPARE(after.st_gid, gid_t(4));
    // No temporary file and no rescue copy may stay behind in /etc.
    QCOMPARE(QDir(etc.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"hosts"_qs});
    if (attributes) {
        // The attribute is stored without a closing NUL; the zeroed buffer supplies it for the
        // comparison.
        char kept[16] = {};
        QCOMPARE(::getxattr(native.constData(), "user.trellowind.test", kept, sizeof kept),
                 ssize_t(4));
        QCOMPARE(QByteArray(kept), QByteArray("kept"));
    }
}

void TestHostsHelper::helperCreatesAFileEveryoneCanRead()
{
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m)");
    // No hosts file at all: the helper (umask 077) makes one that every process can read.
    QTemporaryDir etc;
    // A missing file counts as empty, so the expected content is named by the checksum of no
    // bytes.
    const Run run = inNamespace(u"mount --bind '"_qs + etc.path() + u"' /etc"_qs,
                                u"write "_qs + QString::fromLatin1(sha256("")) + u' ' +
                                    QString::fromLatin1(sha256("127.0.0.1 localhost\n")),
                                "127.0.0.1 localhost\n");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString file = etc.filePath(u"hosts"_qs);
    QCOMPARE(readBytes(file), QByteArray("127.0.0.1 localhost\n"));
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
}

// The helper's two ways of writing, by rename and in place, both have to notice a late change.
void TestHostsHelper::helperRefusesAChangeMadeWhileItWrites_data()
{
    QTest::addColumn<bool>("bindMounted");
    QTest::newRow("replaced by a rename") << false;
    QTest::newRow("bind-mounted file rewritten in place") << true;
}

// Changes the file between the helper's first comparison and its write. The process is run by hand
// because inNamespace() sends the text straight after starting, which leaves no room to step in.
void TestHostsHelper::helperRefusesAChangeMadeWhileItWrites()
{
    QFETCH(bool, bindMounted);
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m)");
    QTemporaryDir etc;
    const QString file = etc.filePath(u"hosts"_qs);
    const QByteArray read = "127.0.0.1 localhost\n";
    writeBytes(file, read);
    const QString state = etc.filePath(u"state"_qs);
    QVERIFY(QDir().mkpath(state));
    // The same two arrangements as in the tests above: one file bound over /etc/hosts, or a whole
    // directory bound over /etc.
    const QString setup =
        bindMounted ? QString(u"mount --bind '"_qs + file +
                              u"' /etc/hosts && mkdir -p /var/lib/trellowind && mount --bind '"_qs +
                              state + u"' /var/lib/trellowind"_qs)
                    : QString(u"mount --bind '"_qs + etc.path() + u"' /etc"_qs);
    const QByteArray text = "0.0.0.0 ours.example\n";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PKEXEC_UID"_qs, u"1000"_qs);
    p.setProcessEnvironment(env);
    p.start(u"unshare"_qs,
            {u"-m"_qs, u"--propagation"_qs, u"private"_qs, u"sh"_qs, u"-c"_qs,
             setup + u" && exec \"$0\" write "_qs + QString::fromLatin1(sha256(read)) + u' ' +
                 QString::fromLatin1(sha256(text)),
             helperBinary()});
    QVERIFY(p.waitForStarted());
    // The helper has compared the file with what the editor read and waits for the text; a
    // VPN client now puts its own file in place.
    QTest::qWait(1000);
    const QByteArray theirs = "10.0.0.1 vpn.example\n";
    if (bindMounted) {
        // Rewritten in place because the mount holds on to the file itself: a rename in the
        // directory would not be seen through /etc/hosts.
        writeBytes(file, theirs);
    } else {
        writeBytes(etc.filePath(u"hosts.vpn"_qs), theirs);
        // QFile::rename() does not replace an existing file, so with the hosts file in place the
        // second branch removes it first.
        QVERIFY(QFile::rename(etc.filePath(u"hosts.vpn"_qs), file) ||
                (QFile::remove(file) && QFile::rename(etc.filePath(u"hosts.vpn"_qs), file)));
    }
    // The text is complete and matches its checksum, so the change to the file is the one thing
    // left to refuse.
    p.write(text);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("changed by another program"), err.constData());
    // The other program's content must survive whole.
    QCOMPARE(readBytes(file), theirs);
}

// A core application is enough, so the tests need no display; it provides the event handling
// behind QProcess and qWait().
QTEST_GUILESS_MAIN(TestHostsHelper)
#include "test_hosts_helper.moc"
