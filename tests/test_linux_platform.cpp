/*
 * Checks how LinuxPlatform works out its paths from the options, and how it makes a file read-only
 * and writable again. There are two ways to lock a file: the immutable flag where it can be set,
 * and the write bits otherwise. Both tests of the lock go through toggleTwice, which reports the
 * failed step as a number so that the result can also travel as the exit code of a child process.
 */
#include "system/LinuxPlatform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trellowind;

namespace {

// The mask keeps the permission and special bits and drops the file type. A failed stat leaves the
// zeroed struct, so the result is then 0.
mode_t modeOf(const QString& path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Read-only on, then off, through one platform object, as two presses of the toggle do.
// Returns 0 when the file ends as it began, else the step that went wrong.
int toggleTwice(const QString& path, mode_t mode, bool expectImmutable)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
    LinuxPlatform platform;
    if (!platform.setReadOnly(path, true).ok())
        return 1;
    const Result<bool> locked = platform.readOnly(path);
    if (!locked || !*locked)
        return 2;
    if (LinuxPlatform::isImmutable(path) != expectImmutable)
        return 3;
    // No write bit may be left for owner, group or others. With the immutable flag the mode is not
    // looked at here.
    if (!expectImmutable && (modeOf(path) & 0222) != 0)
        return 4;
    if (!platform.setReadOnly(path, false).ok())
        return 5;
    // The whole mode is compared, so a file that began as 0664 and came back as 0644 ends in step
    // 6.
    if (LinuxPlatform::isImmutable(path) || modeOf(path) != mode)
        return 6;
    const Result<bool> open = platform.readOnly(path);
    return open && !*open ? 0 : 7;
}

} // namespace

class TestLinuxPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsFromOptions_data();
    void pathsFromOptions();
    void immutableFlagWhereAllowed();
    void writeBitsOtherwise_data();
    void writeBitsOtherwise();
};

void TestLinuxPlatform::pathsFromOptions_data()
{
    QTest::addColumn<QString>("hostsOption");
    QTest::addColumn<QString>("dataOption");
    QTest::addColumn<QString>("hostsFile");
    QTest::addColumn<QString>("dataDir");
    // Relative options are expected to resolve against the working directory.
    const QString cwd = QDir::currentPath();
    // The test program's directory holds no ".portable".
    const QString perUser =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u'/';
    QTest::newRow("no options") << QString() << QString() << u"/etc/hosts"_qs << perUser;
    QTest::newRow("relative paths")
        << u"copy/hosts"_qs << u"data"_qs << cwd + u"/copy/hosts"_qs << cwd + u"/data/"_qs;
    QTest::newRow("data dir cleaned, one slash")
        << u"/srv/hosts"_qs << u"/srv/a/../tw/"_qs << u"/srv/hosts"_qs << u"/srv/tw/"_qs;
}

void TestLinuxPlatform::pathsFromOptions()
{
    QFETCH(QString, hostsOption);
    QFETCH(QString, dataOption);
    QFETCH(QString, hostsFile);
    QFETCH(QString, dataDir);
    const LinuxPlatform platform(hostsOption, dataOption);
    QCOMPARE(platform.hostsFile(), hostsFile);
    QCOMPARE(platform.dataDir(), dataDir);
}

void TestLinuxPlatform::immutableFlagWhereAllowed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hosts"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Checked, not assumed: only root may set the flag, and not every file system has it.
    if (!LinuxPlatform::setImmutable(path, true).ok())
        QSKIP("the immutable flag cannot be set here (not root, or not supported)");
    // The probe has to be undone first: an immutable file refuses the chmod that toggleTwice
    // starts with.
    QVERIFY(LinuxPlatform::setImmutable(path, false).ok());
    QCOMPARE(toggleTwice(path, 0644, true), 0);
    // With the flag set even root cannot write.
    LinuxPlatform platform;
    QVERIFY(platform.setReadOnly(path, true).ok());
    QFile locked(path);
    QVERIFY(!locked.open(QIODevice::WriteOnly | QIODevice::Append));
    // The flag must be off again before the test ends, or the temporary directory could not delete
    // the file.
    QVERIFY(platform.setReadOnly(path, false).ok());
}

void TestLinuxPlatform::writeBitsOtherwise_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("rw-r--r--") << 0644;
    QTest::newRow("rw-rw-r--, group bit given back too") << 0664;
    QTest::newRow("rw-------") << 0600;
}

void TestLinuxPlatform::writeBitsOtherwise()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hosts"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An ordinary user cannot set the flag, so the write-bit way can be run right here.
    if (::getuid() != 0) {
        QCOMPARE(toggleTwice(path, mode_t(mode), false), 0);
        return;
    }
    // Root may set the immutable flag, so the write-bit way is tried as an ordinary user.
    const QByteArray dirName = QFile::encodeName(dir.path());
    const QByteArray fileName = QFile::encodeName(path);
    constexpr uid_t kNobody = 65534;
    // Both change owner: the child needs the directory to reach the file, and must own the file to
    // chmod it.
    QVERIFY(::chown(dirName.constData(), kNobody, kNobody) == 0);
    QVERIFY(::chown(fileName.constData(), kNobody, kNobody) == 0);
    // Giving up root cannot be undone, so only a child does it; the parent stays root and cleans
    // up.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // code 100 lies outside the 0 to 7 of toggleTwice.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        ::_exit(toggleTwice(path, mode_t(mode), false));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, not after a signal. A 4 in the next
    // check, for example, says that a write bit was left on.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestLinuxPlatform)
#include "test_linux_platform.moc"
