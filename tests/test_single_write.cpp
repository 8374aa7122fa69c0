// Commands that rewrite the whole hosts file in several steps (save or merge, then sort) must
// replace it once: a crash between two replaces would leave a file merged but not sorted.
#include "io/FileStamp.h"
#include "session/EditorSession.h"
#include "support/ReplaceLog.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

const QString kSort = u"Press OK make changes to your Hosts file.\r\n"
                      "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kMerge = u"Press OK make changes to your Hosts file.\r\n"
                       "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;

enum class Command
{
    SortFile,
    Merge,
    AddInWhitelist,
    RemoveBlocking
};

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

// The file the command made when it wrote its steps one after the other: the first step's
// text to the hosts file, then the normaliser over that file.
QByteArray twoStepResult(Command command, const QByteArray& hosts, const QByteArray& other)
{
    Fixture f(hosts);
    const QString path = f.session.document().hostsPath();
    if (command == Command::SortFile && !f.session.document().saveTable(path))
        return "save failed";
    if (command == Command::Merge) {
        f.session.files().setOpenFileName(f.chosen(other));
        if (!f.session.files().fileMerge())
            return "merge failed";
    }
    if (!f.session.files().sortAndMerge(path))
        return "sort failed";
    return f.file();
}

// Runs `command` with its prompts scripted; `other` is the chosen file or the whitelist.
Status run(Fixture& f, Command command, const QByteArray& other)
{
    switch (command) {
    case Command::SortFile:
        f.shell.expectAsk(kSort, true);
        return f.session.files().sortFileCommand();
    case Command::Merge:
        f.shell.expectOpenFile(f.chosen(other));
        f.shell.expectAsk(kMerge, true);
        return f.session.files().mergeHostsFileCommand();
    case Command::AddInWhitelist:
        writeBytes(f.session.appFiles().whitelistPath(), other);
        return f.session.whitelist().addInWhitelistItems();
    case Command::RemoveBlocking:
        f.shell.expectMessage(u"Your changes have been made"_qs);
        return f.session.lines().removeAllBlockingEntries();
    }
    return makeError(u"unknown command"_qs);
}

} // namespace

Q_DECLARE_METATYPE(Command)

class TestSingleWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacesOnce_data();
    void replacesOnce();
    void scratchFileIsRemoved();
    void refillMatchesReload_data() { replacesOnce_data(); }
    void refillMatchesReload();
    void noTableShownCountsLines_data() { replacesOnce_data(); }
    void noTableShownCountsLines();
};

void TestSingleWrite::replacesOnce_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("other"); // the chosen file, or the whitelist
    QTest::addColumn<QByteArray>("result");

    const QByteArray lh = "127.0.0.1\tlocalhost\n\n";
    const QByteArray untidy = "# top\r\n127.0.0.1  localhost\n0.0.0.0\tB.example # c\n"
                              "10.0.0.1 nas\r\n\n0.0.0.0 a.example\r127.0.0.1 b.example\n";
    QTest::newRow("sort: untidy file") << Command::SortFile << untidy << QByteArray()
                                       << twoStepResult(Command::SortFile, untidy, {});
    const QByteArray cases = "0.0.0.0 localhost\r0.0.0.0 Z\r\n0.0.0.0 z\n127.0.0.1 y # y\n"
                             "  ::1   localhost  \n0.0.0.0 z\n";
    QTest::newRow("sort: 0.0.0.0 localhost, mixed line ends, equal hosts")
        << Command::SortFile << cases << QByteArray()
        << twoStepResult(Command::SortFile, cases, {});
    // The entries keep the address they use; localhost gets the loopback address.
    QTest::newRow("sort: no localhost line")
        << Command::SortFile << QByteArray("0.0.0.0 b\n0.0.0.0 a\n") << QByteArray()
        << QByteArray(lh + "0.0.0.0\ta\n0.0.0.0\tb\n");
    QTest::newRow("sort: empty file") << Command::SortFile << QByteArray() << QByteArray()
                                      << twoStepResult(Command::SortFile, {}, {});

    const QByteArray list = "0.0.0.0 c.example\r\n127.0.0.1 A.example\n# list\n1.2.3.4 own";
    QTest::newRow("merge: untidy file and list")
        << Command::Merge << untidy << list << twoStepResult(Command::Merge, untidy, list);
    QTest::newRow("merge: 0.0.0.0 localhost re-addresses the list")
        << Command::Merge << QByteArray("0.0.0.0 localhost\n127.0.0.1 b\n") << list
        << twoStepResult(Command::Merge, "0.0.0.0 localhost\n127.0.0.1 b\n", list);
    QTest::newRow("merge: last line without a break, list with a NUL")
        << Command::Merge << QByteArray("127.0.0.1 localhost\n0.0.0.0 z")
        << QByteArray("0.0.0.0 y\n\0gone\n", 16) << QByteArray(lh + "0.0.0.0\ty\n0.0.0.0\tz\n");

    QTest::newRow("add in whitelist items")
        << Command::AddInWhitelist << QByteArray("127.0.0.1 localhost\n0.0.0.0 b.example\n")
        << QByteArray("a.example\r\nb.example\r\n")
        << QByteArray(lh + "0.0.0.0\ta.example\n0.0.0.0\tb.example\n");

    // Only the entries on the blocking address go (a tie: the localhost row's); the last line
    // had no break.
    QTest::newRow("remove blocking entries")
        << Command::RemoveBlocking
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 a\r0.0.0.0 x\n\n10.0.0.1 nas") << QByteArray()
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 x\n\n10.0.0.1 nas\n");
}

void TestSingleWrite::replacesOnce()
{
    QFETCH(Command, command);
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, result);

    Fixture f(hosts);
    ReplaceLog log(f.session);
    QVERIFY(run(f, command, other).ok());
    QVERIFY(f.shell.allShown());
    QCOMPARE(log.versions, QList<QByteArray>{result});
    QCOMPARE(f.file(), result);
}

void TestSingleWrite::scratchFileIsRemoved()
{
    Fixture f("0.0.0.0 b\n0.0.0.0 a\n");
    f.shell.expectAsk(kSort, true);
    QVERIFY(f.session.files().sortFileCommand().ok());
    QVERIFY(!QFile::exists(f.app(u"Trellowind.sort"_qs)));
}

// The table filled from the text just written is the one a reload of the file gives.
void TestSingleWrite::refillMatchesReload()
{
    QFETCH(Command, command);
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, result);

    Fixture f(hosts);
    QVERIFY(run(f, command, other).ok());
    QCOMPARE(f.file(), result);
    Fixture reloaded(result);
    QVERIFY(f.session.document().table() == reloaded.session.document().table());
    QCOMPARE(f.session.document().localhostAddress(),
             reloaded.session.document().localhostAddress());
    QCOMPARE(f.shell.caption(), reloaded.shell.caption());
    QVERIFY(!f.shell.busy);
}

// With no table shown (the CLI) the file is the same and the status bar counts the lines a
// reload would show, but the table is not filled from the file again.
void TestSingleWrite::noTableShownCountsLines()
{
    QFETCH(Command, command);
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, result);

    Fixture f(hosts);
    f.session.document().setTableShown(false);
    QVERIFY(run(f, command, other).ok());
    QCOMPARE(f.file(), result);
    Fixture reloaded(result);
    QCOMPARE(f.shell.caption(),
             QString::number(reloaded.session.document().table().rowCount()) + u" Lines - Idle"_qs);
    if (command == Command::SortFile || command == Command::Merge)
        QCOMPARE(f.session.document().table().rowCount(), std::size_t(40)); // the cleared table
    QVERIFY(!f.shell.busy);
}

QTEST_GUILESS_MAIN(TestSingleWrite)
#include "test_single_write.moc"
