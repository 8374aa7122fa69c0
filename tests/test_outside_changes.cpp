// Another program (a VPN client, a container runtime, an installer) changes the hosts file
// while it is open: no write of the editor may silently take that change back.
#include "io/SafeFileWriter.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <functional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// A write the person declined, to keep another program's change or text the table cannot hold.
bool declinedWrite(const Status& status)
{
    return !status.ok() && status.error().kind == ErrorKind::Declined &&
           status.error().declined != DeclineReason::None;
}

} // namespace

class TestOutsideChanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWriteNoticesIt_data();
    void everyWriteNoticesIt();
    void ownWritesAndAttributeChangesAreNoChange();
    void memoPadSaveNoticesIt();
    void aChangeWhileWritingIsNoticed();
    void removeBlockingKeepsAChangeMadeBefore();
    void removeBlockingAsksAboutAChangeAfterItsRead_data();
    void removeBlockingAsksAboutAChangeAfterItsRead();
};

namespace {

const QByteArray kStart = "127.0.0.1 localhost\n0.0.0.0 a.example\n";
// What the other program wrote: a different size, so no clock can hide it.
const QByteArray kTheirs = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n0.0.0.0 a.example\n";
const QString kQuestion =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it (your "
    "change is dropped)?"_qs;

using Command = std::function<Status(EditorSession&)>;

void change(const QString& hosts, const QString& how)
{
    if (how == u"rewritten in place"_qs) {
        writeBytes(hosts, kTheirs);
    } else if (how == u"replaced by a new file"_qs) {
        const QString fresh = hosts + u".new"_qs;
        writeBytes(fresh, kTheirs);
        QVERIFY(::rename(QFile::encodeName(fresh).constData(),
                         QFile::encodeName(hosts).constData()) == 0);
    } else if (how == u"same size, new time"_qs) {
        QByteArray same = kStart;
        same.replace("a.example", "b.example");
        writeBytes(hosts, same);
        // Even within one tick of a coarse clock the time differs.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(hosts).constData(), times, 0) == 0);
    }
}

// Another program rewrites the hosts file the moment Remove All Blocking Entries has read it
// and is about to write (its second status caption).
class ChangingShell : public ScriptedShell
{
public:
    void setStatusCaption(const QString& caption) override
    {
        ScriptedShell::setStatusCaption(caption);
        if (caption == u"Populating List - Please Wait"_qs && !changed.isEmpty())
            writeBytes(hosts, std::exchange(changed, {}));
    }
    QString hosts;
    QByteArray changed;
};

} // namespace

void TestOutsideChanges::everyWriteNoticesIt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("overwrite");
    const QStringList commands = {u"Delete line"_qs, u"Add Line"_qs, u"Toggle Comment"_qs,
                                  u"Swap Localhost"_qs, u"Sort File"_qs};
    for (const QString& command : commands) {
        for (const char* how : {"rewritten in place", "replaced by a new file"}) {
            for (bool overwrite : {false, true}) {
                QTest::addRow("%s, %s, %s", qPrintable(command), how,
                              overwrite ? "overwrite" : "reload")
                    << command << QString::fromLatin1(how) << overwrite;
            }
        }
    }
    QTest::newRow("Toggle Comment, same size, new time, reload")
        << u"Toggle Comment"_qs << u"same size, new time"_qs << false;
}

void TestOutsideChanges::everyWriteNoticesIt()
{
    QFETCH(QString, command);
    QFETCH(QString, how);
    QFETCH(bool, overwrite);
    static const QHash<QString, Command> commands = {
        {u"Delete line"_qs, [](EditorSession& s) { return s.lines().deleteLineCommand(1); }},
        {u"Add Line"_qs,
         [](EditorSession& s) { return s.lines().addLine(u"0.0.0.0 new.example"_qs); }},
        {u"Toggle Comment"_qs, [](EditorSession& s) { return s.lines().toggleComment(1); }},
        {u"Swap Localhost"_qs, [](EditorSession& s) { return s.lines().swapLocalhost(); }},
        {u"Sort File"_qs, [](EditorSession& s) { return s.files().sortFileCommand(); }},
    };
    SessionFixture f(kStart);
    const QByteArray theirs = [&] {
        change(f.platform.hostsFile(), how);
        return f.file();
    }();
    // Confirmations of the commands themselves are answered OK.
    if (command == u"Delete line"_qs)
        f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    if (command == u"Sort File"_qs)
        f.shell.expectAsk(u"Press OK make changes to your Hosts file.\r\n*Note* - Sort will "
                          "alphabetize your HOSTS file and remove #statements."_qs,
                          true);
    f.shell.expectAsk(kQuestion, overwrite);
    const Status done = commands.value(command)(f.session);
    QVERIFY(f.shell.allShown());
    if (overwrite) {
        QVERIFY2(done, done ? "" : qPrintable(done.error().message));
        QVERIFY(f.file() != theirs);
        QVERIFY(!declinedWrite(done));
        return;
    }
    // Reload: their file stays byte for byte, and the table shows it.
    QVERIFY(!done);
    QCOMPARE(f.file(), theirs);
    QVERIFY(declinedWrite(done));
    QCOMPARE(done.error().declined, DeclineReason::ChangedOnDisk);
    QVERIFY(f.session.reloadAfterDeclinedWrite());
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(theirs.count('\n')));
    QCOMPARE(f.file(), theirs);
    // From now on their version is the one read: the next change asks nothing.
    f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
    QVERIFY(f.session.lines().deleteLineCommand(1));
    QVERIFY(f.shell.allShown());
}

void TestOutsideChanges::ownWritesAndAttributeChangesAreNoChange()
{
    SessionFixture f(kStart);
    // Several writes of one command, and several commands: nothing to ask.
    f.shell.expectAsk(u"Press OK make changes to your Hosts file.\r\n*Note* - Sort will "
                      "alphabetize your HOSTS file and remove #statements."_qs,
                      true);
    QVERIFY(f.session.files().sortFileCommand());
    QVERIFY(f.session.lines().toggleComment(1));
    QVERIFY(f.session.lines().addLine(u"0.0.0.0 c.example"_qs));
    // A change of mode is no change of content.
    QVERIFY(::chmod(QFile::encodeName(f.platform.hostsFile()).constData(), 0600) == 0);
    QVERIFY(f.session.lines().toggleComment(1));
    QVERIFY(f.shell.allShown());
}

void TestOutsideChanges::memoPadSaveNoticesIt()
{
    SessionFixture f(kStart);
    QVERIFY(f.session.modes().openInMemoPad());
    change(f.platform.hostsFile(), u"rewritten in place"_qs);
    f.shell.expectAsk(kQuestion, false);
    const Status saved = f.session.modes().saveHostsFromEditor(u"0.0.0.0 mine.example"_qs);
    QVERIFY(!saved);
    QCOMPARE(f.file(), kTheirs);
    QVERIFY(declinedWrite(saved));
    // Opened again, the editor shows their file, and saving it asks nothing.
    QVERIFY(f.session.modes().exitMemoPad());
    const Result<QString> text = f.session.modes().openInMemoPad();
    QVERIFY(text);
    QVERIFY(text->contains(u"vpn.internal"_qs));
    QVERIFY(f.session.modes().saveHostsFromEditor(*text + u"\n0.0.0.0 mine.example"_qs));
    QVERIFY(f.file().contains("mine.example"));
    QVERIFY(f.shell.allShown());
}

void TestOutsideChanges::aChangeWhileWritingIsNoticed()
{
    // A large sort takes a while to write: a change made after the write began, before the
    // new file replaces the old, is noticed too.
    SessionFixture f(kStart);
    SafeFileWriter writer(f.platform.hostsFile(), {}, f.session.document().hostsWritePolicy());
    QVERIFY(writer.open());
    QVERIFY(writer.write("0.0.0.0\tmine.example\r\n"));
    change(f.platform.hostsFile(), u"rewritten in place"_qs);
    f.shell.expectAsk(kQuestion, false);
    QVERIFY(!writer.commit());
    QCOMPARE(writer.error().kind, WriteFailure::Refused);
    QCOMPARE(f.file(), kTheirs);
    QVERIFY(writer.error().refusal);
    QVERIFY(declinedWrite(*writer.error().refusal));
    // No staging file is left behind.
    QCOMPARE(QDir(QFileInfo(f.platform.hostsFile()).absolutePath())
                 .entryList({u"*.trellowind-*"_qs}, QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY(f.shell.allShown());
}

// Remove All Blocking Entries works on the file as it is on disk: a change another program
// made before it ran is in what it reads and stays (but for its blocking lines), so asking
// whether to write over that change would be untrue.
void TestOutsideChanges::removeBlockingKeepsAChangeMadeBefore()
{
    SessionFixture f(kStart);
    change(f.platform.hostsFile(), u"rewritten in place"_qs);
    f.shell.expectMessage(u"Your changes have been made"_qs);
    const Status removed = f.session.lines().removeAllBlockingEntries();
    QVERIFY(removed);
    QCOMPARE(f.file(), QByteArray("127.0.0.1 localhost\n10.8.0.1 vpn.internal\n"));
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    QVERIFY(!declinedWrite(removed));
    QVERIFY(f.shell.allShown());
}

void TestOutsideChanges::removeBlockingAsksAboutAChangeAfterItsRead_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwrite") << true;
    QTest::newRow("reload") << false;
}

// A change made after the command read the file is not in what it writes: then the question
// is asked, and each answer does what it says.
void TestOutsideChanges::removeBlockingAsksAboutAChangeAfterItsRead()
{
    QFETCH(bool, overwrite);
    QTemporaryDir dir;
    FakePlatform platform(dir.path());
    ChangingShell shell;
    EditorSession session(platform, shell);
    writeBytes(platform.hostsFile(), kStart);
    QVERIFY(session.startUp());
    shell.hosts = platform.hostsFile();
    shell.changed = kTheirs;
    shell.expectAsk(kQuestion, overwrite);
    if (overwrite)
        shell.expectMessage(u"Your changes have been made"_qs);
    const Status done = session.lines().removeAllBlockingEntries();
    QVERIFY(shell.allShown());
    if (overwrite) {
        QVERIFY(done);
        // Their line came after the read: it is lost, as the question said.
        QCOMPARE(readBytes(platform.hostsFile()), QByteArray("127.0.0.1 localhost\n"));
        return;
    }
    QVERIFY(!done);
    QCOMPARE(readBytes(platform.hostsFile()), kTheirs);
    QVERIFY(declinedWrite(done));
}

QTEST_GUILESS_MAIN(TestOutsideChanges)
#include "test_outside_changes.moc"
