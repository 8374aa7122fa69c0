// How the hosts file's history keeps a version beside the write that replaces it: read on a
// thread of its own while the write goes on, recorded only for the file actually replaced,
// dropped with a write that does not happen, and stored against the next version beside the
// next write, or after it.
#include "io/SafeFileWriter.h"
#include "io/VersionStore.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <csignal>
#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

using namespace trellowind;
using namespace trellowind::test;

namespace {

const QString kChangedQuestion =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it (your "
    "change is dropped)?"_qs;

struct Keeping : SessionFixture
{
    using SessionFixture::SessionFixture;

    HostsHistory& history() { return session.history(); }
    std::vector<KeptVersion> versions()
    {
        const auto all = history().store().versions();
        return all ? *all : std::vector<KeptVersion>{};
    }
    // The history's files, the index included.
    QStringList historyFiles() const
    {
        return QDir(app(u"history"_qs)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// A blocklist of names that do not compress well, as large as asked, its lines changed by
// `seed` in a few places: consecutive versions of a hosts file.
std::string blocklist(int lines, int seed)
{
    QRandomGenerator generator(7);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "0.0.0.0\t" + std::to_string(generator.generate64()) + ".example\r\n";
        if (i % 997 == 0)
            text += "# seed " + std::to_string(seed) + "\r\n";
    }
    return text;
}

} // namespace

class TestHistoryKeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptAcrossBlocks_data();
    void keptAcrossBlocks();
    void writeThatDoesNotHappenKeepsNothing_data();
    void writeThatDoesNotHappenKeepsNothing();
    void targetChangedDuringTheWrite();
    void previousVersionStoredAfterTheWrite();
    void killedWhileStoringLosesNothing_data();
    void killedWhileStoringLosesNothing();
    void previousStoredBesideTheNextVersion();
    void previousStoredWithTheWriteWhenAsked();
    void chainEndCompressedOnItsOwn_data();
    void chainEndCompressedOnItsOwn();
    void previousNotStoredAgainstOtherBytes();
    void previousDroppedByTheLimitsLeavesNoFile();
    void killedWhileRecordingBesideTheWriteLosesNothing_data();
    void killedWhileRecordingBesideTheWriteLosesNothing();
};

void TestHistoryKeeping::keptAcrossBlocks_data()
{
    QTest::addColumn<int>("size");
    // The file is read half a megabyte at a time; its fingerprint is taken eight bytes at a time.
    QTest::newRow("one byte") << 1;
    QTest::newRow("one block exactly") << (512 << 10);
    QTest::newRow("blocks and an odd tail") << (3 * (512 << 10) + 13);
}

void TestHistoryKeeping::keptAcrossBlocks()
{
    QFETCH(int, size);
    QByteArray bytes(size, 'x');
    for (int at = 40; at < size; at += 41)
        bytes[at] = '\n'; // the last line has no line break
    Keeping h(bytes);
    SafeFileWriter writer(h.platform.hostsFile(), {}, h.session.document().hostsWritePolicyWhole());
    QVERIFY(writer.open());
    QVERIFY(writer.write("127.0.0.1 localhost\n"));
    QVERIFY(writer.commit());
    const std::vector<KeptVersion> versions = h.versions();
    QCOMPARE(versions.size(), std::size_t(1));
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    QCOMPARE(versions[0].size, std::uint64_t(size));
    QCOMPARE(versions[0].lines, VersionStore::lineCount(view));
    QCOMPARE(versions[0].fingerprint, VersionStore::fingerprintOf(view));
    QVERIFY(*h.history().store().read(1) == view);
}

void TestHistoryKeeping::writeThatDoesNotHappenKeepsNothing_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("given up before the commit") << u"abandon"_qs;
    QTest::newRow("refused at the guard's last look") << u"refuse"_qs;
}

void TestHistoryKeeping::writeThatDoesNotHappenKeepsNothing()
{
    QFETCH(QString, end);
    Keeping h("0.0.0.0 a.example\n");
    const QStringList before = h.historyFiles();
    {
        SafeFileWriter writer(h.platform.hostsFile(), {},
                              h.session.document().hostsWritePolicyWhole());
        QVERIFY(writer.open());
        QVERIFY(writer.write("0.0.0.0 b.example\n"));
        if (end == u"refuse"_qs) {
            writeBytes(h.platform.hostsFile(), "theirs\n");
            h.shell.expectAsk(kChangedQuestion, false);
            QVERIFY(!writer.commit());
        }
    }
    QVERIFY(h.shell.allShown());
    // Time enough for a reader of the file that was not stopped to leave its file behind.
    QTest::qWait(100);
    QVERIFY(h.versions().empty());
    QCOMPARE(h.historyFiles(), before); // not even a staging file is left
    QVERIFY(!h.history().takeKeepFailure());
    // The next write keeps its version as if nothing had happened.
    SafeFileWriter writer(h.platform.hostsFile(), {}, h.session.document().hostsWritePolicyWhole());
    if (end == u"refuse"_qs)
        h.shell.expectAsk(kChangedQuestion, true);
    QVERIFY(writer.open() && writer.write("0.0.0.0 c.example\n") && writer.commit());
    QCOMPARE(h.versions().size(), std::size_t(1));
    QCOMPARE(h.versions()[0].number, 1);
}

void TestHistoryKeeping::targetChangedDuringTheWrite()
{
    Keeping h("0.0.0.0 ours.example\n");
    SafeFileWriter writer(h.platform.hostsFile(), {}, h.session.document().hostsWritePolicyWhole());
    QVERIFY(writer.open());
    QVERIFY(writer.write("0.0.0.0 new.example\n"));
    // Time enough for the history to have read the file as it was when the write began.
    QTest::qWait(100);
    writeBytes(h.platform.hostsFile(), "0.0.0.0 theirs.example\n");
    h.shell.expectAsk(kChangedQuestion, true);
    QVERIFY(writer.commit());
    QVERIFY(h.shell.allShown());
    QCOMPARE(h.file(), QByteArray("0.0.0.0 new.example\n"));
    // What was replaced is their file, not the one the write began beside.
    const std::vector<KeptVersion> versions = h.versions();
    QCOMPARE(versions.size(), std::size_t(1));
    QCOMPARE(QByteArray::fromStdString(*h.history().store().read(versions[0].number)),
             QByteArray("0.0.0.0 theirs.example\n"));
    QVERIFY(!h.history().takeKeepFailure());
}

void TestHistoryKeeping::previousVersionStoredAfterTheWrite()
{
    const std::string first = blocklist(20000, 1);
    Keeping h(QByteArray::fromStdString(first));
    std::vector<std::string> kept{first};
    for (int seed = 2; seed <= 4; ++seed) {
        kept.push_back(blocklist(20000, seed));
        SafeFileWriter writer(h.platform.hostsFile(), {},
                              h.session.document().hostsWritePolicyWhole());
        QVERIFY(writer.open() && writer.write(kept.back()) && writer.commit());
        // Readable at every moment, whether or not the storing is done.
        QVERIFY(*h.history().store().read(seed - 1) == kept[std::size_t(seed) - 2]);
    }
    h.history().settle();
    const std::vector<KeptVersion> versions = h.versions();
    QCOMPARE(versions.size(), std::size_t(3));
    QCOMPARE(versions[0].base, 2);
    QCOMPARE(versions[1].base, 3);
    QCOMPARE(versions[2].base, 0);
    QVERIFY2(versions[0].stored * 20 < versions[2].stored,
             qPrintable(QString::number(versions[0].stored)));
    for (const KeptVersion& v : versions)
        QVERIFY(*h.history().store().read(v.number) == kept[std::size_t(v.number) - 1]);
}

void TestHistoryKeeping::killedWhileStoringLosesNothing_data()
{
    QTest::addColumn<bool>("afterIndex");
    QTest::addColumn<int>("delayMs");
    // Killed between the index naming the new way and the file taking it, or at a moment of
    // the storing's own.
    QTest::newRow("between the index and the file") << true << 0;
    QTest::newRow("while compressing") << false << 5;
    QTest::newRow("near the end") << false << 40;
}

void TestHistoryKeeping::killedWhileStoringLosesNothing()
{
    QFETCH(bool, afterIndex);
    QFETCH(int, delayMs);
    QTemporaryDir dir;
    VersionStore store(dir.path());
    const std::string older = blocklist(20000, 1);
    const std::string newer = blocklist(20000, 2);
    for (const std::string* text : {&older, &newer}) {
        Result<StagedVersion> staged = store.stageBytes(*text);
        QVERIFY(staged.ok());
        QVERIFY(store.record(std::move(*staged), u"c"_qs, 1, {}).ok());
    }
    QCOMPARE(store.versions()->front().base, 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        (void)store.storeAgainstNewest(nullptr, [&] {
            if (afterIndex)
                ::raise(SIGKILL);
        });
        ::_exit(afterIndex ? 3 : 0);
    }
    if (!afterIndex) {
        QTest::qSleep(delayMs);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (afterIndex) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(store.versions()->front().base, 2); // the index says so, the file is still whole
    }
    const auto versions = store.versions();
    QVERIFY(versions.ok());
    QCOMPARE(versions->size(), std::size_t(2));
    QVERIFY(*store.read(1) == older);
    QVERIFY(*store.read(2) == newer);
    // A later storing, or the next version's, finds everything in order.
    QVERIFY(store.storeAgainstNewest().ok());
    QVERIFY(*store.read(1) == older);
}

namespace {

// Keeps `text` as the next version the way a write does: staged, the previous version stored
// against it beside the write, then recorded.
Result<int> keepBeside(VersionStore& store, const std::string& text,
                       const VersionLimits& limits = {},
                       const std::function<void()>& indexSaved = {})
{
    Result<StagedVersion> staged = store.stageBytes(text);
    if (!staged)
        return staged.error();
    Result<StoredPrevious> previous = store.storePreviousAgainst(text);
    if (!previous)
        return previous.error();
    if (!staged->adopt(std::move(*previous)))
        return makeError(u"not adopted"_qs);
    return store.record(std::move(*staged), u"c"_qs, 1, limits, false, indexSaved);
}

} // namespace

void TestHistoryKeeping::previousStoredBesideTheNextVersion()
{
    QTemporaryDir dir;
    VersionStore store(dir.path());
    std::vector<std::string> kept;
    for (int seed = 1; seed <= 3; ++seed) {
        kept.push_back(blocklist(20000, seed));
        QCOMPARE(*keepBeside(store, kept.back()), seed);
        // Recorded with the version itself: nothing is left to do after the write.
        const std::vector<KeptVersion> versions = *store.versions();
        QCOMPARE(versions.back().base, 0);
        if (seed > 1) {
            QCOMPARE(versions[versions.size() - 2].base, seed);
            QVERIFY2(versions[versions.size() - 2].stored * 20 < versions.back().stored,
                     qPrintable(QString::number(versions[versions.size() - 2].stored)));
        }
    }
    for (int number = 1; number <= 3; ++number)
        QVERIFY(*store.read(number) == kept[std::size_t(number) - 1]);
    // Nothing but the versions and the index: no staging file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({u"1.zst"_qs, u"2.zst"_qs, u"3.zst"_qs, u"index"_qs}));
}

void TestHistoryKeeping::previousStoredWithTheWriteWhenAsked()
{
    const std::string first = blocklist(20000, 1);
    Keeping h(QByteArray::fromStdString(first));
    h.history().setStoringBesideWrite(true);
    std::vector<std::string> kept{first};
    for (int seed = 2; seed <= 4; ++seed) {
        kept.push_back(blocklist(20000, seed));
        SafeFileWriter writer(h.platform.hostsFile(), {},
                              h.session.document().hostsWritePolicyWhole());
        QVERIFY(writer.open() && writer.write(kept.back()) && writer.commit());
        // Done when the write is, with nothing left running after it.
        const std::vector<KeptVersion> versions = h.versions();
        QCOMPARE(versions.size(), std::size_t(seed) - 1);
        if (seed > 2)
            QCOMPARE(versions[versions.size() - 2].base, seed - 1);
        QCOMPARE(versions.back().base, 0);
    }
    QVERIFY(!h.history().takeKeepFailure());
    for (const KeptVersion& v : h.versions())
        QVERIFY(*h.history().store().read(v.number) == kept[std::size_t(v.number) - 1]);
}

void TestHistoryKeeping::chainEndCompressedOnItsOwn_data()
{
    QTest::addColumn<bool>("beside");
    QTest::newRow("beside the next write") << true;
    QTest::newRow("after the write") << false;
}

void TestHistoryKeeping::chainEndCompressedOnItsOwn()
{
    QFETCH(bool, beside);
    QTemporaryDir dir;
    VersionStore store(dir.path());
    std::vector<std::string> kept;
    for (int seed = 1; seed <= 10; ++seed) {
        kept.push_back(blocklist(5000, seed));
        if (beside) {
            QVERIFY(keepBeside(store, kept.back()).ok());
            continue;
        }
        Result<StagedVersion> staged = store.stageBytes(kept.back());
        QVERIFY(staged.ok());
        QVERIFY(store.record(std::move(*staged), u"c"_qs, 1, {}).ok());
        QVERIFY(store.storeAgainstNewest().ok());
    }
    const std::vector<KeptVersion> versions = *store.versions();
    QCOMPARE(versions.size(), std::size_t(10));
    // The eighth stays whole so that no chain grows too long, yet is no larger than the
    // quick copy made beside its own write.
    const KeptVersion& head = versions[7];
    QCOMPARE(head.base, 0);
    QCOMPARE(versions[6].base, 8);
    QVERIFY2(head.stored * 10 < versions.back().stored * 8,
             qPrintable(u"%1 against %2"_qs.arg(head.stored).arg(versions.back().stored)));
    VersionReadCache cache;
    for (auto v = versions.rbegin(); v != versions.rend(); ++v)
        QVERIFY(*store.read(v->number, &cache) == kept[std::size_t(v->number) - 1]);
}

void TestHistoryKeeping::previousNotStoredAgainstOtherBytes()
{
    QTemporaryDir dir;
    VersionStore store(dir.path());
    const std::string first = blocklist(5000, 1);
    const std::string second = blocklist(5000, 2);
    std::string other = second;
    other[other.size() / 2] ^= 1;
    QVERIFY(keepBeside(store, first).ok());
    Result<StagedVersion> staged = store.stageBytes(second);
    QVERIFY(staged.ok());
    // Bytes changed since they were staged: a version stored against them could not be read.
    Result<StoredPrevious> previous = store.storePreviousAgainst(other);
    QVERIFY(previous.ok());
    QVERIFY(previous->file);
    QVERIFY(!staged->adopt(std::move(*previous)));
    QVERIFY(!staged->previous.file);
    QCOMPARE(*store.record(std::move(*staged), u"c"_qs, 1, {}), 2);
    QCOMPARE(store.versions()->front().base, 0);
    QVERIFY(*store.read(1) == first);
    QVERIFY(*store.read(2) == second);
}

void TestHistoryKeeping::previousDroppedByTheLimitsLeavesNoFile()
{
    QTemporaryDir dir;
    VersionStore store(dir.path());
    VersionLimits limits;
    limits.versions = 1;
    const std::string second = blocklist(5000, 2);
    QVERIFY(keepBeside(store, blocklist(5000, 1), limits).ok());
    QCOMPARE(*keepBeside(store, second, limits), 2);
    QCOMPARE(store.versions()->size(), std::size_t(1));
    QVERIFY(*store.read(2) == second);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({u"2.zst"_qs, u"index"_qs}));
}

void TestHistoryKeeping::killedWhileRecordingBesideTheWriteLosesNothing_data()
{
    QTest::addColumn<bool>("afterIndex");
    QTest::addColumn<int>("delayMs");
    // Killed between the index naming both changes and the previous version's file taking its
    // new way, or at a moment of the staging and storing's own.
    QTest::newRow("between the index and the file") << true << 0;
    QTest::newRow("while staging") << false << 2;
    QTest::newRow("while storing") << false << 15;
    QTest::newRow("near the end") << false << 40;
}

void TestHistoryKeeping::killedWhileRecordingBesideTheWriteLosesNothing()
{
    QFETCH(bool, afterIndex);
    QFETCH(int, delayMs);
    QTemporaryDir dir;
    VersionStore store(dir.path());
    const std::string first = blocklist(20000, 1);
    const std::string second = blocklist(20000, 2);
    const std::string third = blocklist(20000, 3);
    QVERIFY(keepBeside(store, first).ok());
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        (void)keepBeside(store, second, {}, [&] {
            if (afterIndex)
                ::raise(SIGKILL);
        });
        ::_exit(afterIndex ? 3 : 0);
    }
    if (!afterIndex) {
        QTest::qSleep(delayMs);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    const auto versions = store.versions();
    QVERIFY(versions.ok());
    if (afterIndex) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(versions->size(), std::size_t(2));
        QCOMPARE(versions->front().base, 2); // the index says so, the file is still whole
    }
    QVERIFY(versions->size() == 1 || versions->size() == 2);
    QVERIFY(*store.read(1) == first);
    if (versions->size() == 2)
        QVERIFY(*store.read(2) == second);
    // The next version is kept as usual, and every version still reads back.
    QVERIFY(keepBeside(store, third).ok());
    const auto after = store.versions();
    QVERIFY(after.ok());
    QVERIFY(*store.read(1) == first);
    QVERIFY(*store.read(after->back().number) == third);
}

QTEST_GUILESS_MAIN(TestHistoryKeeping)
#include "test_history_keeping.moc"
