// Which data directories root keeps its files in: none that another user may change, through
// the directory itself or through a parent up to the home directory.
#include "system/AppDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace trellowind;

// Each data row builds a small directory tree with shell commands, then asks whether the user id
// given in the row may keep its data there.
class TestDataDir : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootRefusesDirectoriesOthersMayChange_data();
    void rootRefusesDirectoriesOthersMayChange();
};

void TestDataDir::rootRefusesDirectoriesOthersMayChange_data()
{
    QTest::addColumn<QString>("setup");   // shell commands in the test's directory $T
    QTest::addColumn<QString>("dataDir"); // under $T
    QTest::addColumn<QString>("home");    // under $T; empty: no home on the way up
    QTest::addColumn<int>("euid");
    QTest::addColumn<QString>("refused"); // the directory the refusal names; empty: allowed
    // The modes are given with -m so that the umask of whoever runs the tests does not alter the
    // directory named.
    QTest::newRow("root's own directory")
        << u"mkdir -m 700 h h/data"_qs << u"h/data"_qs << u"h"_qs << 0 << QString();
    QTest::newRow("owned by another user") << u"mkdir -m 700 h h/data && chown 65534 h/data"_qs
                                           << u"h/data"_qs << u"h"_qs << 0 << u"h/data"_qs;
    QTest::newRow("writable by its group") << u"mkdir -m 700 h && mkdir -m 770 h/data"_qs
                                           << u"h/data"_qs << u"h"_qs << 0 << u"h/data"_qs;
    // The sticky bit does not help the data directory itself, since others could still create
    // files in it. For a parent it is enough, as the row with a sticky parent shows.
    QTest::newRow("sticky but open to all") << u"mkdir -m 700 h && mkdir -m 1777 h/data"_qs
                                            << u"h/data"_qs << u"h"_qs << 0 << u"h/data"_qs;
    // sudo -E: root with the user's home, whose default data directory root made itself.
    QTest::newRow("in another user's home")
        << u"mkdir -p -m 700 h/.local/share/Trellowind && chown 65534 h"_qs
        << u"h/.local/share/Trellowind"_qs << u"h"_qs << 0 << u"h"_qs;
    QTest::newRow("a parent others may write")
        << u"mkdir -m 777 h && mkdir -m 700 h/data"_qs << u"h/data"_qs << QString() << 0 << u"h"_qs;
    // In a sticky directory others cannot rename or remove an entry that is not theirs, so the
    // data directory below cannot be swapped for another.
    QTest::newRow("a sticky parent, as /tmp") << u"mkdir -m 1777 h && mkdir -m 700 h/data"_qs
                                              << u"h/data"_qs << QString() << 0 << QString();
    // The open directory top would be refused as a parent, but the walk up ends at the home top/h,
    // one level below it.
    QTest::newRow("above the home directory is not looked at")
        << u"mkdir -m 777 top && mkdir -m 700 top/h top/h/data"_qs << u"top/h/data"_qs
        << u"top/h"_qs << 0 << QString();
    // With h/new and h/data both absent, the nearest directory that exists, h, is the one judged
    // and named.
    QTest::newRow("not made yet, under another user's directory")
        << u"mkdir -m 700 h && chown 65534 h"_qs << u"h/new/data"_qs << QString() << 0 << u"h"_qs;
    // The link is followed: the refusal names h/theirs, where the files would really go, and not
    // h/data.
    QTest::newRow("a link to another user's directory")
        << u"mkdir -m 700 h h/theirs && chown 65534 h/theirs && ln -s theirs h/data"_qs
        << u"h/data"_qs << u"h"_qs << 0 << u"h/theirs"_qs;
    QTest::newRow("anyone but root may use any directory")
        << u"mkdir -m 777 h && mkdir -m 777 h/data && chown 65534 h/data"_qs << u"h/data"_qs
        << u"h"_qs << 1000 << QString();
}

void TestDataDir::rootRefusesDirectoriesOthersMayChange()
{
    QFETCH(QString, setup);
    QFETCH(QString, dataDir);
    QFETCH(QString, home);
    QFETCH(int, euid);
    QFETCH(QString, refused);
    // Setting up the rows takes real root rights for chown. The user id being judged is a separate
    // argument, which is how a root run can also test the row for user 1000.
    if (::geteuid() != 0)
        QSKIP("needs root to give directories to another user");
    QTemporaryDir dir;
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    // The -e option stops at the first command that fails, so a half-built tree ends as a setup
    // error and not as a misleading result.
    sh.start(u"sh"_qs, {u"-ec"_qs, setup});
    QVERIFY(sh.waitForFinished(10000));
    QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
    const QString path = dir.filePath(dataDir);
    const Status checked =
        checkDataDirOwner(path, home.isEmpty() ? QString() : dir.filePath(home), uid_t(euid));
    if (refused.isEmpty()) {
        // The error is read only when there is one, because the message argument is evaluated
        // along with the check.
        QVERIFY2(checked.ok(), qPrintable(checked.ok() ? QString() : checked.error().message));
        return;
    }
    QVERIFY(!checked.ok());
    const QString message = checked.error().message;
    // The message must name the directory asked for, the one that caused the refusal, which may be
    // a parent or a link's target, and the option that chooses another.
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(dir.filePath(refused)), qPrintable(message));
    QVERIFY2(message.contains(u"--data-dir"_qs), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestDataDir)
#include "test_data_dir.moc"
