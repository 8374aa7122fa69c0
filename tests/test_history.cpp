// The hosts file's history: every write keeps the version it replaces, bounded, compressed,
// brought back byte for byte by undo, redo, restore-version and the CLI, always through the
// same guarded write as every other command.
#include "cli/Cli.h"
#include "edit/LineChanges.h"
#include "io/SafeFileWriter.h"
#include "io/VersionStore.h"
#include "session/HistoryCommands.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The exact wording the shell must be asked with. OK stands for overwriting and Cancel for leaving
// the other program's change in place.
const QString kChangedQuestion =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it (your "
    "change is dropped)?"_qs;

// A session whose commands write the hosts file whole, as MemoPad's save does.
struct History : SessionFixture
{
    using SessionFixture::SessionFixture;

    // Goes through the document's write policy, which is what puts the replaced version into the
    // history; writeBytes on the same path would bypass it.
    Status write(const QByteArray& bytes, const QString& command)
    {
        // Must be a named variable that lives until the write returns, because the kept version
        // takes its command name from it. A temporary would be gone at the end of its own
        // statement.
        const HostsHistory::Naming naming(session.history(), command);
        return writeFileSafely(platform.hostsFile(), bytes.toStdString(), {},
                               session.document().hostsWritePolicyWhole());
    }
    // Lists names from the oldest version to the newest. An unreadable index gives an empty list,
    // so a comparison with expected names fails instead of dereferencing an error.
    QStringList commands()
    {
        QStringList names;
        const auto versions = session.history().store().versions();
        if (versions)
            for (const KeptVersion& v : *versions)
                names << v.command;
        return names;
    }
    QString historyDir() const { return app(u"history"_qs); }
};

// Gives the same bytes for the same size on each run. Only whole groups of four bytes are filled:
// 40961 bytes get 10240 random words and one zero byte at the end.
QByteArray incompressible(int size)
{
    QByteArray bytes(size, '\0');
    // With one seed for all sizes, the versions would share nearly all their bytes and could be
    // stored against each other in little room, which would upset the size bounds tested below.
    QRandomGenerator generator{static_cast<quint32>(size)}; // unlike any other size's
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// Tests that keep versions build their own session, store or directory, so version numbers start
// from 1 in each of them and in each data row.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restoresByteForByte_data();
    void restoresByteForByte();
    void everyCommandKeepsItsVersion();
    void sameContentIsKeptOnce();
    void boundsDropTheOldest_data();
    void boundsDropTheOldest();
    void similarVersionsAreKeptAgainstEachOther();
    void boundsComeFromTheSettings();
    void undoAndRedo();
    void undoBringsTheWhitelistBack_data();
    void undoBringsTheWhitelistBack();
    void undoAsksAboutAnOutsideChange_data();
    void undoAsksAboutAnOutsideChange();
    void damagedIndexLosesNothing();
    void damagedVersionLosesNothing_data();
    void damagedVersionLosesNothing();
    void lineChanges_data();
    void lineChanges();
    void cliWords();
    void windowNames_data();
    void windowNames();
    void windowTimesAndCounts();
};

void TestHistory::restoresByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF") << QByteArray("127.0.0.1 localhost\r\n0.0.0.0 a.example\r\n");
    QTest::newRow("no final line break") << QByteArray("127.0.0.1 localhost\n0.0.0.0 a.example");
    QTest::newRow("Latin-1") << QByteArray("0.0.0.0 caf\xe9.example\n# \xff\xfe\n");
    // An array, not a pointer, so that sizeof gives the full length. One is taken off for the NUL
    // the compiler adds; the three NULs inside stay.
    static constexpr char withNuls[] = "0.0.0.0 a\0b.example\n\0\0\n";
    QTest::newRow("NUL bytes") << QByteArray(withNuls, sizeof withNuls - 1);
    // An empty file is still a version worth keeping: it must be listed with size 0 and come back
    // as an empty file.
    QTest::newRow("empty file") << QByteArray();
}

void TestHistory::restoresByteForByte()
{
    QFETCH(QByteArray, bytes);
    History h(bytes);
    // Replacing the file once makes the row's bytes version 1; the new text is only on disk, not
    // in the history.
    QVERIFY(h.write("127.0.0.1 localhost\n", u"replace"_qs).ok());
    const auto versions = h.session.history().store().versions();
    QVERIFY(versions.ok());
    QCOMPARE(versions->size(), std::size_t(1));
    // This is the size of the file as it was, not the room its compressed copy takes.
    QCOMPARE(versions->front().size, std::uint64_t(bytes.size()));
    // Asked as the window names things: the local time, "Replace Hosts File".
    h.shell.expectAsk(
        u"Press OK to bring back version 1 of the hosts file (%1, before "
        "Replace Hosts File, %2 lines)."_qs.arg(historyLocalTime(versions->front().timeMs))
            .arg(versions->front().lines),
        true);
    QVERIFY(h.session.history().restoreVersion(1).ok());
    QCOMPARE(h.file(), bytes);
    QVERIFY(h.shell.allShown());
}

void TestHistory::everyCommandKeepsItsVersion()
{
    const QByteArray start("127.0.0.1 localhost\n0.0.0.0 b.example\n0.0.0.0 a.example\n");
    History h(start);
    {
        // The inner braces end the naming before the second delete, which must run without one to
        // be kept as a plain save.
        const HostsHistory::Naming naming(h.session.history(), u"delete-line"_qs);
        // Rows count from 0, so 2 is a.example, and the next call's 1 is b.example.
        QVERIFY(h.session.document().deleteline(2).ok());
    }
    QVERIFY(h.session.document().deleteline(1).ok()); // no command named: a plain save
    QCOMPARE(h.commands(), (QStringList{u"delete-line"_qs, u"save"_qs}));
    QCOMPARE(QByteArray::fromStdString(*h.session.history().store().read(1)), start);
    // The first version still has the spaces of the original file. The second has tabs because the
    // first delete wrote the table out again.
    QCOMPARE(QByteArray::fromStdString(*h.session.history().store().read(2)),
             QByteArray("127.0.0.1\tlocalhost\n0.0.0.0\tb.example\n"));
    QVERIFY(h.shell.allShown());
}

void TestHistory::sameContentIsKeptOnce()
{
    QTemporaryDir dir;
    VersionStore store(dir.path());
    // keep() returns the number given to the version. The third argument is its time, and the
    // empty braces take the default limits.
    QCOMPARE(*store.keep("a\n", u"one"_qs, 1, {}), 1);
    // Content equal to the newest version is not stored again: the answer is 0 and no number is
    // used up, so the next different text becomes 2.
    QCOMPARE(*store.keep("a\n", u"two"_qs, 2, {}), 0);
    QCOMPARE(*store.keep("b\n", u"three"_qs, 3, {}), 2);
    QCOMPARE(store.versions()->size(), std::size_t(2));
}

void TestHistory::boundsDropTheOldest_data()
{
    QTest::addColumn<int>("versions");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QList<int>>("kept");
    // Six versions of 40 KB that do not compress.
    QTest::newRow("count") << 3 << qint64(200) << QList<int>{4, 5, 6};
    // Three versions take about 120 KB and fit in 130; a fourth would bring them to about 160.
    QTest::newRow("size") << 50 << qint64(130) << QList<int>{4, 5, 6};
    // The size alone would leave three versions, so it is the count that brings them down to two.
    QTest::newRow("both, count first") << 2 << qint64(130) << QList<int>{5, 6};
    // Even one version is over 10 KB here, but the newest is exempt from the size bound.
    QTest::newRow("newest stays, however large") << 50 << qint64(10) << QList<int>{6};
}

void TestHistory::boundsDropTheOldest()
{
    QFETCH(int, versions);
    QFETCH(qint64, bytes);
    QFETCH(QList<int>, kept);
    QTemporaryDir dir;
    VersionStore store(dir.path());
    // The rows give kilobytes while the limits are in bytes.
    const VersionLimits limits{versions, std::uint64_t(bytes) * 1024};
    for (int i = 1; i <= 6; ++i) {
        const QByteArray version = incompressible(40 * 1024 + i);
        // The number keeps rising while older versions are dropped, so numbers are not handed out
        // again and 6 stays 6 even when it is the only one left.
        QCOMPARE(*store.keep(version.toStdString(), u"c"_qs, i, limits), i);
    }
    QList<int> numbers;
    const auto all = store.versions();
    QVERIFY(all.ok());
    for (const KeptVersion& v : *all)
        numbers << v.number;
    QCOMPARE(numbers, kept);
    // A dropped version must lose its file as well as its line in the index, or the directory
    // would grow past the bound.
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(QFileInfo::exists(store.versionPath(i)), kept.contains(i));
    QCOMPARE(store.read(kept.last())->size(), std::size_t(40 * 1024 + 6));
}

void TestHistory::similarVersionsAreKeptAgainstEachOther()
{
    // A blocklist of names that do not compress well, changed one line a time, as commands do.
    QRandomGenerator generator(11);
    // The fixed seed makes the stored sizes the same on each run.
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back("0.0.0.0\t" + std::to_string(generator.generate64()) + ".example\r\n");
    // Captures the lines by reference, so each call joins them as they stand after the latest
    // change.
    const auto text = [&] {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    };
    QTemporaryDir dir;
    VersionStore store(dir.path());
    std::vector<std::string> kept;
    for (int i = 1; i <= 20; ++i) {
        // Picks a different line each time, from 97 up to 1940. Changes add up: version 5 has five
        // changed lines, and neighbouring versions differ in one.
        lines[std::size_t(i) * 97] = "# changed " + std::to_string(i) + "\r\n";
        kept.push_back(text());
        QCOMPARE(*store.keep(kept.back(), u"c"_qs, i, {}), i);
    }
    const auto versions = store.versions();
    QVERIFY(versions.ok());
    std::uint64_t stored = 0;
    int chain = 0;
    for (const KeptVersion& v : *versions) {
        stored += v.stored;
        // A base of 0 means the version is stored whole and ends the run; any other base is the
        // number of the version needed to rebuild it. At most seven dependent versions may follow
        // one another, which bounds the work of reading the oldest.
        chain = v.base ? chain + 1 : 0;
        QVERIFY(chain < 8);
    }
    // Whole, one version takes about half its size; twenty take little more than a few.
    QVERIFY2(stored < 4 * versions->back().stored, qPrintable(QString::number(stored)));
    // The older version depends on the newer, so the newest is whole and dropping the oldest takes
    // away nothing that another version needs.
    QVERIFY(versions->front().base == 2);
    QVERIFY(versions->back().base == 0);
    // Reads each version without a cache first, so a wrong result here cannot come from the cache.
    for (int i = 1; i <= 20; ++i)
        QVERIFY(*store.read(i) == kept[std::size_t(i) - 1]);
    // Read newest first with one cache, as the history's counts are, each comes out the same.
    VersionReadCache cache;
    for (int i = 20; i >= 1; --i)
        QVERIFY(*store.read(i, &cache) == kept[std::size_t(i) - 1]);
    // The oldest go first; what stays still reads, whatever it was kept against.
    QCOMPARE(*store.keep("last\n", u"c"_qs, 21, {3, std::uint64_t(1) << 30}), 21);
    QCOMPARE(store.versions()->front().number, 19);
    QVERIFY(*store.read(19) == kept[18]);
    QVERIFY(*store.read(20) == kept[19]);
    // A version that the older ones were kept against is damaged: they say so, by number.
    QVERIFY(QFile::remove(store.versionPath(20)));
    const auto older = store.read(19);
    QVERIFY(!older.ok());
    QVERIFY2(older.error().message.contains(u"version 20, which it is kept against"_qs),
             qPrintable(older.error().message));
}

void TestHistory::boundsComeFromTheSettings()
{
    History h("0\n");
    // Written before the history is used for the first time in this test. SizeMB=1 has to come out
    // as 1048576 bytes.
    writeBytes(h.app(u"Trellowind.ini"_qs), "[History]\nVersions=2\nSizeMB=1\n");
    QCOMPARE(h.session.history().limits().versions, 2);
    QCOMPARE(h.session.history().limits().bytes, std::uint64_t(1) << 20);
    // Each write keeps what it replaces: version 1 is the starting 0, version 4 is the 3. With two
    // allowed, only 3 and 4 remain, and the last text is on disk but not in the history.
    for (const char* text : {"1\n", "2\n", "3\n", "4\n"})
        QVERIFY(h.write(text, u"w"_qs).ok());
    QCOMPARE(QByteArray::fromStdString(*h.session.history().store().read(3)), QByteArray("2\n"));
    QCOMPARE(QByteArray::fromStdString(*h.session.history().store().read(4)), QByteArray("3\n"));
    QCOMPARE(h.session.history().store().versions()->size(), std::size_t(2));
}

void TestHistory::undoAndRedo()
{
    const QByteArray kA("0.0.0.0 a.example\n");
    const QByteArray kB("0.0.0.0 b.example\n");
    const QByteArray kC("0.0.0.0 c.example\n");
    const QByteArray kD("0.0.0.0 d.example\n");
    History h(kA);
    HostsHistory& history = h.session.history();
    QVERIFY(h.write(kB, u"one"_qs).ok());
    QVERIFY(h.write(kC, u"two"_qs).ok());
    // The file holds C, which no version has yet. This undo keeps it as version 3 before it brings
    // back B; otherwise redo could not return to C.
    QVERIFY(history.undo().ok());
    QCOMPARE(h.file(), kB);
    QCOMPARE(h.session.document().table().rowCount(), std::size_t(1)); // the table follows
    QCOMPARE(h.session.document().table().host(0), std::string_view("b.example"));
    // The second step back finds B already kept, so it adds no version.
    QVERIFY(history.undo().ok());
    QCOMPARE(h.file(), kA);
    // Running out of versions is not an error: the call succeeds, and only the caption tells the
    // person.
    QVERIFY(history.undo().ok()); // nothing older: nothing changes
    QCOMPARE(h.file(), kA);
    QCOMPARE(h.shell.captions.last(), u"Nothing to undo"_qs);
    QVERIFY(history.redo().ok());
    QCOMPARE(h.file(), kB);
    QVERIFY(history.redo().ok());
    QCOMPARE(h.file(), kC);
    QVERIFY(history.redo().ok());
    QCOMPARE(h.file(), kC);
    QCOMPARE(h.shell.captions.last(), u"Nothing to redo"_qs);
    // Undo keeps the newest file once: A, B, then C as the first undo found it.
    QCOMPARE(h.commands(), (QStringList{u"one"_qs, u"two"_qs, u"undo"_qs}));

    // A new command after an undo drops the way forward; undo goes back before it.
    QVERIFY(history.undo().ok());
    QCOMPARE(h.file(), kB);
    // B is now replaced by D while C was the way forward, so from here C can no longer be reached
    // by redo.
    QVERIFY(h.write(kD, u"three"_qs).ok());
    QVERIFY(history.redo().ok());
    QCOMPARE(h.file(), kD);
    // Goes to the file that D replaced, which is B, and not to C, the version with the highest
    // number before it.
    QVERIFY(history.undo().ok());
    QCOMPARE(h.file(), kB);
    QVERIFY(history.redo().ok());
    QCOMPARE(h.file(), kD);
    QVERIFY(h.shell.allShown());
}

void TestHistory::undoBringsTheWhitelistBack_data()
{
    QTest::addColumn<QByteArray>("whitelist"); // before the command; empty: no file
    QTest::addColumn<bool>("twoRows");         // else one row
    QTest::newRow("no whitelist yet, one line") << QByteArray() << false;
    QTest::newRow("whitelist with a name, one line") << QByteArray("kept.example\n") << false;
    QTest::newRow("whitelist with a name, two lines") << QByteArray("kept.example\n") << true;
}

void TestHistory::undoBringsTheWhitelistBack()
{
    QFETCH(QByteArray, whitelist);
    QFETCH(bool, twoRows);
    const QByteArray start("127.0.0.1 localhost\n0.0.0.0 a.example\n0.0.0.0 b.example\n");
    History h(start);
    QVERIFY(h.session.startUp().ok());
    const QString path = h.session.appFiles().whitelistPath();
    if (!whitelist.isEmpty())
        writeBytes(path, whitelist);
    h.shell.expectAsk(twoRows ? u"Press OK to Delete 2 lines and Add them to Whitelist"_qs
                              : u"Press OK to Delete line and Add to Whitelist"_qs,
                      true);
    // Rows count from 0: 1 is a.example and 2 is b.example, while localhost in row 0 is left
    // alone.
    const Status done = twoRows ? h.session.whitelist().deleteAddToWhitelist({1, 2})
                                : h.session.whitelist().deleteAddToWhitelist(1);
    QVERIFY(done.ok());
    // Both results are saved now because redo must reproduce them exactly.
    const QByteArray hostsAfter = h.file();
    const QByteArray whitelistAfter = readBytes(path);
    QVERIFY(whitelistAfter.contains("a.example"));

    // Undo brings back the line and the whitelist as they were.
    QVERIFY(h.session.history().undo().ok());
    QCOMPARE(h.file(), start);
    // If the command created the whitelist, undo must remove the file again; leaving an empty one
    // would not be the earlier state.
    QCOMPARE(QFile::exists(path), !whitelist.isEmpty());
    if (!whitelist.isEmpty())
        QCOMPARE(readBytes(path), whitelist);
    // Redo does the command's work on both again.
    QVERIFY(h.session.history().redo().ok());
    QCOMPARE(h.file(), hostsAfter);
    QCOMPARE(readBytes(path), whitelistAfter);
    QVERIFY(h.shell.allShown());
}

void TestHistory::undoAsksAboutAnOutsideChange_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("Cancel leaves their change") << false;
    QTest::newRow("OK writes over it, and keeps it") << true;
}

void TestHistory::undoAsksAboutAnOutsideChange()
{
    QFETCH(bool, overwrite);
    History h("A\n");
    QVERIFY(h.write("B\n", u"one"_qs).ok());
    // Written past the session, which therefore still takes B for the current content when undo
    // starts.
    writeBytes(h.platform.hostsFile(), "theirs, longer\n");
    h.shell.expectAsk(kChangedQuestion, overwrite);
    const Status undone = h.session.history().undo();
    QVERIFY(h.shell.allShown());
    if (!overwrite) {
        // Declining counts as a failure with its own reason, so a caller can tell a person's
        // refusal from a write error.
        QVERIFY(!undone.ok());
        QCOMPARE(undone.error().declined, DeclineReason::ChangedOnDisk);
        QCOMPARE(h.file(), QByteArray("theirs, longer\n"));
        return;
    }
    QVERIFY(undone.ok());
    QCOMPARE(h.file(), QByteArray("A\n"));
    // Their version went into the history before it was replaced.
    const auto versions = h.session.history().store().versions();
    // The newest version is the other program's text, so overwriting it does not lose it: it can
    // still be restored.
    QCOMPARE(QByteArray::fromStdString(*h.session.history().store().read(versions->back().number)),
             QByteArray("theirs, longer\n"));
}

void TestHistory::damagedIndexLosesNothing()
{
    History h("A\n");
    QVERIFY(h.write("B\n", u"one"_qs).ok());
    const QString index = h.historyDir() + u"/index"_qs;
    writeBytes(index, "trellowind-history 1\nnext 2\nposition 0\n1\tnot a time\n");
    const auto rows = h.session.history().rows();
    // One bad line makes the whole index unreadable; the good lines are not returned as a partial
    // history.
    QVERIFY(!rows.ok());
    QCOMPARE(
        rows.error().message,
        u"The history index %1 is damaged (line 4); the history was left as it is."_qs.arg(index));
    // The write goes ahead; the person hears that its version was not kept.
    QVERIFY(h.write("C\n", u"two"_qs).ok());
    QCOMPARE(h.file(), QByteArray("C\n"));
    // The write itself reported success, so this note is the only sign that the history has a gap.
    // Taking it clears it.
    const auto note = h.session.history().takeKeepFailure();
    QVERIFY(note);
    QVERIFY(note->startsWith(u"The hosts file was written, but the version it replaced could "
                             "not be kept in the history: The history index"_qs));
    QVERIFY(!h.session.history().takeKeepFailure()); // said once
    // The index keeps its damaged bytes through the later write. A fresh index in its place would
    // forget version 1, whose file is still there.
    QCOMPARE(readBytes(index), QByteArray("trellowind-history 1\nnext 2\nposition 0\n1\tnot a "
                                          "time\n"));
    QVERIFY(QFileInfo::exists(h.historyDir() + u"/1.zst"_qs));
    // Undo cannot tell what came before without the index, so it refuses and leaves the file
    // alone.
    QVERIFY(!h.session.history().undo().ok());
    QCOMPARE(h.file(), QByteArray("C\n"));
}

void TestHistory::damagedVersionLosesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a byte changed") << u"flip"_qs;
    QTest::newRow("cut short") << u"truncate"_qs;
    QTest::newRow("gone") << u"remove"_qs;
}

void TestHistory::damagedVersionLosesNothing()
{
    QFETCH(QString, damage);
    History h("127.0.0.1 localhost\n0.0.0.0 a.example\n");
    QVERIFY(h.write("B\n", u"one"_qs).ok());
    const QString version = h.historyDir() + u"/1.zst"_qs;
    QByteArray packed = readBytes(version);
    // Changes one bit in the middle and keeps the length, so the damage can be seen only in the
    // content, unlike the two other cases.
    if (damage == u"flip"_qs)
        packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0x20);
    else if (damage == u"truncate"_qs)
        packed.chop(6);
    if (damage == u"remove"_qs)
        QVERIFY(QFile::remove(version));
    else
        writeBytes(version, packed);
    // No question is set up for the shell: the version is read and found bad before the person is
    // asked anything.
    const Status restored = h.session.history().restoreVersion(1); // fails before asking
    QVERIFY(!restored.ok());
    QVERIFY2(restored.error().message.startsWith(
                 u"Version 1 of the history (%1) is damaged: "_qs.arg(version)),
             qPrintable(restored.error().message));
    QVERIFY(restored.error().message.endsWith(u". Nothing was changed."_qs));
    QCOMPARE(h.file(), QByteArray("B\n"));
    // Undo needs the same damaged version, so it has to fail too, without touching the file.
    QVERIFY(!h.session.history().undo().ok());
    QCOMPARE(h.file(), QByteArray("B\n"));
    QVERIFY(h.shell.allShown());
}

void TestHistory::lineChanges_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("version");
    // Counts go from the version to the current text: added lines are those only the current text
    // has, removed lines those only the version has.
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    // The order of lines does not matter: the same lines swapped count as no change.
    QTest::newRow("same") << QByteArray("a\nb\n") << QByteArray("b\na\n") << 0 << 0;
    QTest::newRow("one changed") << QByteArray("a\nb\n") << QByteArray("a\nc\n") << 1 << 1;
    // Equal lines are counted, not merged: three in the version against one now makes two removed.
    QTest::newRow("duplicates count") << QByteArray("a\n") << QByteArray("a\na\na\n") << 0 << 2;
    // CR LF against LF, or a missing break at the end, is no difference between lines.
    QTest::newRow("line breaks do not") << QByteArray("a\r\nb") << QByteArray("a\nb\n") << 0 << 0;
    QTest::newRow("empty version") << QByteArray("a\nb\n") << QByteArray() << 2 << 0;
}

void TestHistory::lineChanges()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, version);
    QFETCH(int, added);
    QFETCH(int, removed);
    const std::string now = current.toStdString();
    const LineChanges changes = LineMultiset(now).changesFrom(version.toStdString());
    QCOMPARE(changes.added, std::uint64_t(added));
    QCOMPARE(changes.removed, std::uint64_t(removed));
}

void TestHistory::windowNames_data()
{
    QTest::addColumn<QString>("kept"); // as the history keeps it: the command line's word
    QTest::addColumn<QString>("shown");
    QTest::newRow("button") << u"sort"_qs << u"Sort File"_qs;
    QTest::newRow("popup item over the page's") << u"delete-line"_qs << u"Delete line"_qs;
    QTest::newRow("whitelist") << u"whitelist-delete"_qs << u"Delete Line/Add into Whitelist"_qs;
    QTest::newRow("import") << u"replace"_qs << u"Replace Hosts File"_qs;
    QTest::newRow("read-only toggle") << u"read-only"_qs << u"Make ReadOnly?"_qs;
    // The word save is what a write without a named command is kept under, and the window shows it
    // as a cell edit.
    QTest::newRow("cell edit") << u"save"_qs << u"Cell edit"_qs;
    QTest::newRow("undo") << u"undo"_qs << u"Undo"_qs;
    QTest::newRow("restore") << u"restore-version"_qs << u"Restore from History"_qs;
    QTest::newRow("lists") << u"update"_qs << u"Update All Lists"_qs;
    // The window keeps its own commands under their captions already.
    QTest::newRow("window's own") << u"Merge File"_qs << u"Merge File"_qs;
    // A word without a caption is shown as it is, so a version is never listed without a name.
    QTest::newRow("unknown") << u"something-else"_qs << u"something-else"_qs;
}

void TestHistory::windowNames()
{
    QFETCH(QString, kept);
    QFETCH(QString, shown);
    QCOMPARE(windowCommandName(kept), shown);
}

void TestHistory::windowTimesAndCounts()
{
    // Local time, to the second, with no zone letter.
    const QDateTime at(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::LocalTime);
    const QString shown = historyLocalTime(at.toMSecsSinceEpoch());
    // Only the end is compared, which leaves the form of the date open.
    QVERIFY2(shown.endsWith(u" 15:09:26"_qs), qPrintable(shown));
    QVERIFY(!shown.contains(u'Z'));
    // A count of zero shows nothing at all, not +0 or -0.
    QCOMPARE(historyCount(u'+', 0), QString());
    QCOMPARE(historyCount(u'-', 0), QString());
    QCOMPARE(historyCount(u'+', 12), u"+12"_qs);
    QCOMPARE(historyCount(u'-', 3), u"-3"_qs);
}

void TestHistory::cliWords()
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_qs);
    // Each call runs the command line from the start on the same two paths, so one command can
    // learn of an earlier one only from disk. An output asked for is replaced, not added to; a
    // null pointer drops it.
    auto run = [&](QStringList args, QByteArray* out = nullptr, QByteArray* err = nullptr) {
        std::ostringstream o;
        std::ostringstream e;
        const int code = runCli(
            QStringList{u"--hosts-file"_qs, hosts, u"--data-dir"_qs, dir.filePath(u"d"_qs)} + args,
            o, e);
        if (out)
            *out = QByteArray::fromStdString(o.str());
        if (err)
            *err = QByteArray::fromStdString(e.str());
        return code;
    };
    const QByteArray start("127.0.0.1 localhost\r\n0.0.0.0 b.example\r\n0.0.0.0 a.example");
    writeBytes(hosts, start);
    QByteArray out;
    QByteArray err;
    // Having no history yet is a success with empty output.
    QCOMPARE(run({u"history"_qs}, &out), 0);
    QCOMPARE(out, QByteArray());
    QCOMPARE(run({u"add-line"_qs, u"0.0.0.0 c.example"_qs}), 0);
    QCOMPARE(run({u"delete-line"_qs, u"2"_qs}), 0);
    QCOMPARE(run({u"history"_qs}, &out), 0);
    // The output ends with a line break, so the split gives an empty third part.
    const QList<QByteArray> lines = out.split('\n');
    QCOMPARE(lines.size(), 3); // two versions, newest first, then the end of the last line
    // The five fields are number, time, command, number of lines, and what bringing the version
    // back would add and remove.
    const QList<QByteArray> newest = lines[0].split('\t');
    const QList<QByteArray> oldest = lines[1].split('\t');
    QCOMPARE(newest.size(), 5);
    QCOMPARE(newest[0], QByteArray("2"));
    QCOMPARE(newest[2], QByteArray("delete-line"));
    QCOMPARE(newest[3], QByteArray("4"));
    // Version 2 has four lines and the file now three. The signs run from the file to the version,
    // the other way round from the rows of lineChanges.
    QCOMPARE(newest[4], QByteArray("+1 -0")); // bringing it back adds b.example again
    QCOMPARE(oldest[0], QByteArray("1"));
    QCOMPARE(oldest[2], QByteArray("add-line"));
    // The last line of the starting file has no break but is still counted.
    QCOMPARE(oldest[3], QByteArray("3"));
    QVERIFY(QDateTime::fromString(QString::fromLatin1(oldest[1]), Qt::ISODate).isValid());
    // The command line prints UTC with its zone letter, while the window shows local time without
    // one.
    QVERIFY(oldest[1].endsWith('Z'));

    QCOMPARE(run({u"restore-version"_qs, u"1"_qs}, &out, &err), 0);
    QCOMPARE(readBytes(hosts), start);
    // A well-formed number that does not exist fails with code 1; arguments that cannot be
    // understood give 2.
    QCOMPARE(run({u"restore-version"_qs, u"7"_qs}, &out, &err), 1);
    QCOMPARE(err, QByteArray("ERROR: There is no version 7 in the history.\n"));
    // Not a number at all: a usage mistake.
    QCOMPARE(run({u"restore-version"_qs, u"two"_qs}, &out, &err), 2);
    QCOMPARE(err, QByteArray("ERROR: N must be a version number as history prints it, not \"two\"\n"
                             "Run trellowind-cli --help for the commands and their arguments.\n"));
    // A missing number is a usage mistake as well, and none of the three failed calls may have
    // changed the file.
    QCOMPARE(run({u"restore-version"_qs}, &out, &err), 2);
    QCOMPARE(readBytes(hosts), start);

    // A version that cannot be kept does not stop the write; standard error says so.
    const QString index = dir.filePath(u"d/history/index"_qs);
    writeBytes(index, "damaged\n");
    // The exit code stays 0 because the hosts file was written as asked; the lost version is
    // reported only as a warning.
    QCOMPARE(run({u"add-line"_qs, u"0.0.0.0 d.example"_qs}, &out, &err), 0);
    QVERIFY(readBytes(hosts).contains("d.example"));
    QVERIFY2(err.startsWith("WARNING: The hosts file was written, but the version it replaced "
                            "could not be kept in the history: The history index "),
             err.constData());
    QCOMPARE(readBytes(index), QByteArray("damaged\n"));
    // Listing depends on the index alone, so here the same damage is an error with code 1 and not
    // a warning.
    QCOMPARE(run({u"history"_qs}, &out, &err), 1);
    QVERIFY(err.startsWith("ERROR: The history index "));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
