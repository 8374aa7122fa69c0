/*
 * Checks on a real file system that replacing a file keeps what must be kept and leaves the old
 * file whole when a write fails. The tests prepare a path, write through writeFileSafely or
 * SafeFileWriter, then read back bytes, mode, attributes, inode and directory listing. The fixture
 * gives a test function, or a data row of one, its own temporary directory, and takes down any
 * mounts made inside it before deleting it. Tests that need mounts or extended attributes skip
 * themselves where the system refuses them.
 */
#include "io/FileReading.h"
#include "io/FileStamp.h"
#include "io/SafeFileWriter.h"
#include "io/VersionKeeper.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace trellowind;
using namespace trellowind::test;

class TestSafeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void createsFileAndDirectory();
    void keepsModeAndOwner();
    void symlinkStaysALink();
    void ownFilesNeverFollowLinks_data();
    void ownFilesNeverFollowLinks();
    void newFileMode_data();
    void newFileMode();
    void keepsExtendedAttributes_data();
    void keepsExtendedAttributes();
    void directoryInPlaceOfFile();
    void pipeInPlaceOfFile();
    void discardedWriteLeavesOldFile();
    void unchangedHostsFileIsNotReplaced_data();
    void unchangedHostsFileIsNotReplaced();
    void clearsStaleStagingFiles();
    void bindMountedFileIsWrittenInPlace();
    void fullDiskLeavesOldFile_data();
    void fullDiskLeavesOldFile();

private:
    // Returns false when the kernel refuses the mount, usually for want of root, so the caller can
    // skip instead of fail. A successful mount is recorded for cleanup().
    bool mountTmpfs(const QString& dir, const char* size);
    static QStringList entries(const QString& dir);

    // Replaced by init() before each test function and each data row, so no test sees files left
    // by another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Mount points in the order they were mounted. A test that mounts something itself must append
    // it here, or cleanup() cannot detach it before the directory is deleted.
    QStringList m_mounts;
};

void TestSafeFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestSafeFile::cleanup()
{
    // Newest first, because a later mount may rest on an earlier one: fullDiskLeavesOldFile binds
    // a file that lives on the tmpfs it mounted before. MNT_DETACH takes the mount out of the tree
    // even if something still holds it open. This must come before m_dir.reset(), since a mount
    // point cannot be removed while it is in use.
    for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
        ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    m_mounts.clear();
    m_dir.reset();
}

bool TestSafeFile::mountTmpfs(const QString& dir, const char* size)
{
    QDir().mkpath(dir);
    const QByteArray options = QByteArray("size=") + size;
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0)
        return false;
    m_mounts.append(dir);
    return true;
}

QStringList TestSafeFile::entries(const QString& dir)
{
    // QDir::Hidden matters: staging files have names that start with a dot, and without the flag a
    // leftover one would escape the checks that compare this list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestSafeFile::createsFileAndDirectory()
{
    // Neither "new" nor "new/dir" exists yet, so the write has to make both levels. The listing
    // below also shows that no staging file stays beside the result.
    const QString path = m_dir->filePath(u"new/dir/file"_qs);
    QVERIFY(writeFileSafely(path, "text").ok());
    QCOMPARE(readBytes(path), QByteArray("text"));
    QCOMPARE(entries(m_dir->filePath(u"new/dir"_qs)), QStringList{u"file"_qs});
}

void TestSafeFile::keepsModeAndOwner()
{
    const QString path = m_dir->filePath(u"hosts"_qs);
    writeBytes(path, "old");
    const QByteArray native = QFile::encodeName(path);
    // 0640 is not what a new file gets under the common mask of 022, which would be 0644, so a
    // replacement that forgot to copy the old mode would show.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    // Giving a file to another user takes root. Without it only the mode and the content are
    // checked.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    QVERIFY(writeFileSafely(path, "new").ok());
    struct stat st = {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
    }
    QCOMPARE(readBytes(path), QByteArray("new"));
}

void TestSafeFile::symlinkStaysALink()
{
    const QString target = m_dir->filePath(u"real/hosts"_qs);
    writeBytes(target, "old");
    const QString link = m_dir->filePath(u"hosts"_qs);
    // The link text is relative and is resolved from the directory holding the link, so it leads
    // to the target written above.
    QVERIFY(QFile::link(u"real/hosts"_qs, link));
    // FileKind::Hosts makes the writer follow the link and replace what it points to. With the
    // default policy the link itself is replaced, as ownFilesNeverFollowLinks() checks.
    QVERIFY(writeFileSafely(link, "new", {}, WritePolicy{.kind = FileKind::Hosts}).ok());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
}

void TestSafeFile::ownFilesNeverFollowLinks_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to another file") << false;
    QTest::newRow("a link to a file not made yet") << true;
}

void TestSafeFile::ownFilesNeverFollowLinks()
{
    // Whoever may write the data directory plants a link under the name of one of the
    // program's files: the write replaces the link and never reaches where it points.
    QFETCH(bool, dangling);
    const QString victim = m_dir->filePath(u"victim"_qs);
    if (!dangling)
        writeBytes(victim, "precious");
    const QString path = m_dir->filePath(u"data/Trellowind.tmp"_qs);
    QVERIFY(QDir().mkpath(m_dir->filePath(u"data"_qs)));
    QVERIFY(QFile::link(victim, path));
    QVERIFY(writeFileSafely(path, "table").ok());
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readBytes(path), QByteArray("table"));
    // An ordinary open for writing through a dangling link would create its target, so the
    // victim's absence is the proof here. In the other row the proof is its unchanged content.
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(readBytes(victim), QByteArray("precious"));
}

void TestSafeFile::newFileMode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    // Every process reads the hosts file: the privileged helper's mask of 077 must not close
    // it to them. The program's own files follow the mask.
    QTest::newRow("hosts file, mask 077") << int(FileKind::Hosts) << 077 << 0644;
    // A plain creation with 0666 under mask 002 would give 0664. Expecting 0644 shows that the
    // hosts file gets a fixed mode, neither narrowed nor widened by the mask.
    QTest::newRow("hosts file, mask 002") << int(FileKind::Hosts) << 002 << 0644;
    // Own files lose the bits set in the mask: 0666 without 077 is 0600, and without 022 it is
    // 0644.
    QTest::newRow("own file, mask 077") << int(FileKind::Own) << 077 << 0600;
    QTest::newRow("own file, mask 022") << int(FileKind::Own) << 022 << 0644;
}

void TestSafeFile::newFileMode()
{
    QFETCH(int, kind);
    QFETCH(int, mask);
    QFETCH(int, mode);
    const QString path = m_dir->filePath(u"hosts"_qs);
    // The mask belongs to the whole process. The result is stored and checked only after the old
    // mask is back, because a failing QVERIFY returns at once and would leave the changed mask to
    // later tests.
    const mode_t old = ::umask(mode_t(mask));
    const Status written = writeFileSafely(path, "new", {}, WritePolicy{.kind = FileKind(kind)});
    ::umask(old);
    QVERIFY(written.ok());
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
}

void TestSafeFile::keepsExtendedAttributes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    // An access list that lets user 65534 write and the group only read.
    QByteArray acl;
    // Appends one 8-byte entry: tag, permission bits (4 read, 2 write) and id, in the machine's
    // byte order. The calls below fix the order of the entries; with the 4-byte version in front,
    // five of them make 4 + 5 * 8 = 44 bytes. Entries that name no particular user carry the id
    // -1.
    const auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        acl.append(reinterpret_cast<const char*>(&id), 4);
    };
    const quint32 version = 2;
    acl.append(reinterpret_cast<const char*>(&version), 4);
    entry(0x01, 6, quint32(-1)); // owner rw
    entry(0x02, 6, 65534);       // user 65534 rw
    entry(0x04, 4, quint32(-1)); // group r
    entry(0x10, 6, quint32(-1)); // mask rw
    entry(0x20, 4, quint32(-1)); // others r
    QTest::newRow("access list") << QByteArray("system.posix_acl_access") << acl;
    QTest::newRow("user attribute") << QByteArray("user.trellowind.test") << QByteArray("kept");
}

void TestSafeFile::keepsExtendedAttributes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const QString path = m_dir->filePath(u"hosts"_qs);
    writeBytes(path, "old");
    const QByteArray native = QFile::encodeName(path);
    // Agrees with the access list of the first row: owner 6, mask 6, others 4. Where a list has a
    // mask, the group digit of the mode shows that mask, so a copy of the mode without the list
    // would let the group write.
    QCOMPARE(::chmod(native.constData(), 0664), 0);
    if (::setxattr(native.constData(), name.constData(), value.constData(),
                   std::size_t(value.size()), 0) != 0)
        QSKIP("this file system keeps no such attribute");
    QVERIFY(writeFileSafely(path, "new", {}, WritePolicy{.kind = FileKind::Hosts}).ok());
    QCOMPARE(readBytes(path), QByteArray("new"));
    // Room for more than either row needs. getxattr returns the true length, and the buffer is cut
    // to it before the comparison.
    QByteArray kept(4096, '\0');
    const ssize_t size =
        ::getxattr(native.constData(), name.constData(), kept.data(), std::size_t(kept.size()));
    QVERIFY2(size >= 0, "the attribute was dropped");
    kept.resize(size);
    QCOMPARE(kept, value);
}

void TestSafeFile::directoryInPlaceOfFile()
{
    const QString path = m_dir->filePath(u"hosts"_qs);
    // The inner directory makes the one at the path non-empty, so a rename cannot replace it. The
    // checks below want the error text, the untouched directory and no staging file left behind.
    QVERIFY(QDir().mkpath(path + u"/inner"_qs));
    const Status written = writeFileSafely(path, "new");
    QVERIFY(!written.ok());
    QCOMPARE(written.error().message, u"Cannot create file "_qs + path);
    QVERIFY(QFileInfo(path + u"/inner"_qs).isDir());
    QCOMPARE(entries(m_dir->path()), QStringList{u"hosts"_qs});
}

void TestSafeFile::pipeInPlaceOfFile()
{
    // As root, renaming over a device or a pipe would replace it with a plain file.
    const QString path = m_dir->filePath(u"pipe"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    QVERIFY(!writeFileSafely(path, "new").ok());
    struct stat st = {};
    // lstat looks at the path itself, so this sees whether the pipe is still there after the
    // refused write.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    std::string content;
    QVERIFY(!readWholeFile(path, content)); // and reading it neither blocks nor succeeds
}

void TestSafeFile::discardedWriteLeavesOldFile()
{
    const QString path = m_dir->filePath(u"hosts"_qs);
    writeBytes(path, "old");
    {
        // The inner block ends the writer's life without a commit, so its destructor has run
        // before the checks below look for the old bytes and for leftovers.
        SafeFileWriter writer(path);
        QVERIFY(writer.open());
        QVERIFY(writer.write("half of the new"));
        // Dropped before commit, as when a command fails half way.
    }
    QCOMPARE(readBytes(path), QByteArray("old"));
    QCOMPARE(entries(m_dir->path()), QStringList{u"hosts"_qs});
}

namespace {

// Counts what the writer tells the history.
class CountingKeeper : public VersionKeeper
{
public:
    // The three overrides only count. Their arguments are ignored, as the test asks how often each
    // is called and not for which path.
    void beginVersion(const std::string&) override { ++begun; }
    void keepVersion(const std::string&) override { ++kept; }
    void abandonVersion() override { ++abandoned; }
    int begun = 0;
    int kept = 0;
    int abandoned = 0;
};

// Tells a replaced file from an untouched one: a file renamed over the path brings its own inode
// number. Gives 0 when stat fails.
ino_t inodeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

void TestSafeFile::unchangedHostsFileIsNotReplaced_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("same bytes") << QByteArray("127.0.0.1\tlocalhost\n")
                                << QByteArray("127.0.0.1\tlocalhost\n") << false;
    QTest::newRow("same size, one byte differs")
        << QByteArray("127.0.0.1\tlocalhost\n") << QByteArray("127.0.0.2\tlocalhost\n") << true;
    // Three bytes against two: a file that differs only in its line ends still counts as changed.
    QTest::newRow("other line ends") << QByteArray("a\r\n") << QByteArray("a\n") << true;
    // Larger than the pieces compared at a time, differing in the last byte only.
    QTest::newRow("large, last byte differs")
        << QByteArray(3 << 20, 'x') + "a" << QByteArray(3 << 20, 'x') + "b" << true;
    // 3 << 20 is 3,145,728 bytes. Equal content of that size must be recognised as equal through
    // to its end.
    QTest::newRow("large, same") << QByteArray(3 << 20, 'x') << QByteArray(3 << 20, 'x') << false;
}

// A write of the hosts file that would give it the bytes it already has leaves the file as it
// is (its inode and time) and keeps no version of it.
void TestSafeFile::unchangedHostsFileIsNotReplaced()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, written);
    QFETCH(bool, replaced);
    const QString path = m_dir->filePath(u"hosts"_qs);
    writeBytes(path, old);
    const ino_t before = inodeOf(path);
    // Declared before the writer, which receives a pointer to it through the policy, so it is
    // destroyed after the writer.
    CountingKeeper keeper;
    WritePolicy policy;
    policy.kind = FileKind::Hosts;
    policy.versions = &keeper;
    SafeFileWriter writer(path, {}, policy);
    QVERIFY(writer.open());
    QVERIFY(writer.write(std::string_view(written.constData(), std::size_t(written.size()))));
    QVERIFY(writer.commit());
    QCOMPARE(readBytes(path), written);
    QCOMPARE(inodeOf(path) != before, replaced);
    QCOMPARE(keeper.kept, replaced ? 1 : 0);
    // For unchanged content any version that was begun must also be abandoned. Comparing with
    // begun leaves open whether the writer begins one at all before it finds the bytes equal.
    QCOMPARE(keeper.abandoned, replaced ? 0 : keeper.begun);
    QCOMPARE(entries(m_dir->path()), QStringList{u"hosts"_qs});
}

void TestSafeFile::clearsStaleStagingFiles()
{
    const QString path = m_dir->filePath(u"hosts"_qs);
    // pid_max is at most 2^22: this process cannot exist.
    const QString stale = m_dir->filePath(u".hosts.trellowind-99999999-abcdef"_qs);
    writeBytes(stale, "left by a killed writer");
    QVERIFY(writeFileSafely(path, "new").ok());
    QCOMPARE(entries(m_dir->path()), QStringList{u"hosts"_qs});
}

void TestSafeFile::bindMountedFileIsWrittenInPlace()
{
    const QString source = m_dir->filePath(u"source"_qs);
    const QString path = m_dir->filePath(u"etc/hosts"_qs);
    writeBytes(source, "old content\n");
    // A bind mount of a file needs an existing file to cover, so an empty one is made first.
    writeBytes(path, "");
    // The kernel refuses to rename over a mount point, so the writer has to overwrite the bytes in
    // place. The source then shows the new text too, being the same file.
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        QSKIP("bind mounts need root and a mount namespace that allows them");
    m_mounts.append(path);

    // Someone else's link under the rescue copy's name is replaced, not written through.
    const QString rescue = m_dir->filePath(u"data"_qs);
    const QString victim = m_dir->filePath(u"victim"_qs);
    writeBytes(victim, "precious");
    QVERIFY(QDir().mkpath(rescue));
    QVERIFY(QFile::link(victim, rescue + u"/hosts.before-save"_qs));
    // The second argument is the directory for the rescue copy, which keeps the old bytes because
    // an in-place write destroys them. The planted link there must give way to a plain file.
    SafeFileWriter writer(path, rescue);
    QVERIFY(writer.open());
    QVERIFY(writer.write("new"));
    QVERIFY2(writer.commit(), qPrintable(writer.error().reason));
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(readBytes(source), QByteArray("new")); // still the same, mounted file
    QCOMPARE(readBytes(writer.rescuedCopy()), QByteArray("old content\n"));
    QVERIFY(!QFileInfo(writer.rescuedCopy()).isSymLink());
    QCOMPARE(readBytes(victim), QByteArray("precious"));
    QCOMPARE(entries(m_dir->filePath(u"etc"_qs)), QStringList{u"hosts"_qs});
}

void TestSafeFile::fullDiskLeavesOldFile_data()
{
    QTest::addColumn<bool>("bindMounted");
    QTest::newRow("renamed") << false;
    QTest::newRow("bind mount, written in place") << true;
}

void TestSafeFile::fullDiskLeavesOldFile()
{
    QFETCH(bool, bindMounted);
    const QString disk = m_dir->filePath(u"disk"_qs);
    // 256 KiB holds the old 100 KiB but never the new 400 KiB, not even if the old content were
    // dropped first. Both rows must therefore run out of space, whichever way the file is written.
    if (!mountTmpfs(disk, "256k"))
        QSKIP("mounting a small tmpfs needs root");
    const QString file = disk + u"/hosts"_qs;
    const QByteArray old(100 * 1024, 'o');
    writeBytes(file, old);
    QString path = file;
    if (bindMounted) {
        path = m_dir->filePath(u"hosts"_qs);
        writeBytes(path, "");
        QCOMPARE(::mount(QFile::encodeName(file).constData(), QFile::encodeName(path).constData(),
                         nullptr, MS_BIND, nullptr),
                 0);
        m_mounts.append(path);
    }
    const std::string huge(400 * 1024, 'n');
    // The rescue directory lies outside the small tmpfs, so a copy of the old content does not
    // compete for its space.
    SafeFileWriter writer(path, m_dir->filePath(u"data"_qs));
    // The chain stops at the first step that fails. The test does not fix which one meets the full
    // disk, only that the error says so and the old bytes are there afterwards.
    const bool ok = writer.open() && writer.write(huge) && writer.commit();
    QVERIFY(!ok);
    QCOMPARE(int(writer.error().kind), int(WriteFailure::DiskFull));
    QCOMPARE(ioErrorMessage(writer.error()), u"Disk full"_qs);
    QCOMPARE(writeErrorToError(writer.error()).kind, ErrorKind::DiskFull);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(entries(disk), QStringList{u"hosts"_qs});
}

// Runs without a GUI application object. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safe_file.moc"
