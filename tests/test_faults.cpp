// The real trellowind-cli against a hostile file system: a full disk, a bind-mounted hosts
// file, a symbolic link, a read-only directory, no permission, a directory in the file's
// place. Each set up as root in a private mount namespace; in each case a clear message, the
// old file whole, and nothing half-written anywhere.
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace trellowind::test;

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faults_data();
    void faults();
    void linksPlantedInTheDataDirectory_data();
    void linksPlantedInTheDataDirectory();
};

namespace {

// A hosts file of about 100 KB, so that a small file system is too small for a second copy.
QByteArray bigHosts()
{
    QByteArray text = "127.0.0.1 localhost\n";
    for (int i = 0; i < 3000; ++i)
        text += "0.0.0.0 host" + QByteArray::number(i) + ".tracker.example\n";
    // A comment fills the last page, so that a file system with room for this file to its
    // last page has none for one more line.
    text += '#' + QByteArray((4096 - (text.size() + 2) % 4096) % 4096, 'x') + '\n';
    return text;
}

bool canUseNamespaces()
{
    return ::geteuid() == 0 && QProcess::execute(u"unshare"_qs, {u"-m"_qs, u"true"_qs}) == 0;
}

// Waits for the program and checks its exit code and that its standard error is empty or
// holds `message`.
void expectOutcome(QProcess& cli, int exitCode, const QString& message)
{
    QVERIFY(cli.waitForFinished(60000));
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitCode, err.constData());
    if (message.isEmpty())
        QVERIFY2(err.isEmpty(), err.constData());
    else
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
}

} // namespace

void TestFaults::faults_data()
{
    QTest::addColumn<QString>("setup"); // shell commands; $D is the test's directory
    QTest::addColumn<QString>("runAs"); // empty for root, else a setpriv prefix
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error, empty when none
    QTest::addColumn<bool>("changed");    // whether the file should hold the new text
    const QStringList addLine{u"add-line"_qs, u"0.0.0.0 new.example"_qs};
    QTest::newRow("full disk")
        << u"mkdir $D/small && mount -t tmpfs -o size=$ROOM tmpfs $D/small && cp $D/hosts "
           "$D/small/hosts && mount --bind $D/small/hosts $D/hosts"_qs
        << QString() << addLine << 1 << u"ERROR: Cannot create file"_qs << false;
    QTest::newRow("bind-mounted file (written in place)")
        << u"cp $D/hosts $D/other && mount --bind $D/other $D/hosts"_qs << QString() << addLine << 0
        << QString() << true;
    QTest::newRow("read-only file system")
        << u"mount --bind $D $D && mount -o remount,ro,bind $D"_qs << QString() << addLine << 1
        << u"is not available: the hosts file is read-only"_qs << false;
    QTest::newRow("no permission")
        << u"chmod 644 $D/hosts && chmod 755 $D && chown -R nobody $DATA"_qs
        << u"setpriv --reuid=65534 --regid=65534 --clear-groups"_qs << addLine << 1
        << u"is not available: the hosts file is read-only"_qs << false;
    QTest::newRow("a directory in the file's place")
        << u"mv $D/hosts $D/kept && mkdir $D/hosts"_qs << QString() << addLine << 1
        << u"ERROR: Cannot open file"_qs << false;
    // Nothing can make the file writeable there: said, not passed over in silence.
    QTest::newRow("read-only on a read-only file system")
        << u"mount --bind $D $D && mount -o remount,ro,bind $D"_qs << QString()
        << QStringList{u"read-only"_qs} << 1 << u"ERROR: Cannot make the hosts file"_qs << false;
}

void TestFaults::faults()
{
    QFETCH(QString, setup);
    QFETCH(QString, runAs);
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    if (!canUseNamespaces())
        QSKIP("needs root and mount namespaces (unshare -m); not run here");
    QTemporaryDir dir;
    QTemporaryDir data; // apart, so that a fault of the hosts file's directory is only that
    const QString hosts = dir.filePath(u"hosts"_qs);
    const QByteArray old = bigHosts();
    writeBytes(hosts, old);

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"D"_qs, dir.path());
    env.insert(u"DATA"_qs, data.path());
    // Room for the old file, to its last page: the new text (a line more) does not fit.
    env.insert(u"ROOM"_qs, QString::number((old.size() + 4095) / 4096 * 4096));
    cli.setProcessEnvironment(env);
    QStringList args{u"-m"_qs,
                     u"--propagation"_qs,
                     u"private"_qs,
                     u"sh"_qs,
                     u"-c"_qs,
                     setup + u" && exec "_qs + runAs + u" \"$0\" \"$@\"; "_qs,
                     QStringLiteral(TRELLOWIND_CLI_PATH),
                     u"--hosts-file"_qs,
                     hosts,
                     u"--data-dir"_qs,
                     data.path()};
    args += command;
    cli.start(u"unshare"_qs, args);
    expectOutcome(cli, exitCode, message);
    if (QTest::currentTestFailed())
        return;

    // Outside the namespace the bind mounts are gone: what the command left is on disk here
    // (the bound file's own inode for the in-place case).
    QString result = hosts;
    for (const char* moved : {"other", "kept"}) {
        if (QFileInfo::exists(dir.filePath(QString::fromLatin1(moved))))
            result = dir.filePath(QString::fromLatin1(moved));
    }
    if (changed) {
        QVERIFY(readBytes(result).contains("new.example"));
        QVERIFY(readBytes(result).startsWith("127.0.0.1\tlocalhost\n"));
    } else {
        QCOMPARE(readBytes(result), old);
    }
    // No staging file or other half-written copy anywhere under the test directory.
    for (const QString& where : {dir.path(), data.path()}) {
        QDirIterator it(where, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            QVERIFY2(!QFileInfo(name).fileName().contains(u".trellowind-"_qs), qPrintable(name));
        }
    }
}

void TestFaults::linksPlantedInTheDataDirectory_data()
{
    QTest::addColumn<QString>("setup"); // shell commands; $D the test's directory, $V the victim
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error, empty when none
    const QString asNobody = u"setpriv --reuid=65534 --regid=65534 --clear-groups "_qs;
    // User 65534 owns the directory and plants links to a root-only file under the names of the
    // load's temporary file and the settings file.
    const QString plant = u"mkdir -m 755 $D/data && chown 65534 $D/data && "_qs + asNobody +
                          u"ln -s $V $D/data/Trellowind.tmp && "_qs + asNobody +
                          u"ln -s $V $D/data/Trellowind.ini"_qs;
    QTest::newRow("a data directory another user owns")
        << plant << u"$D/data"_qs << QStringList{u"show"_qs} << 1
        << u"will not keep its files in"_qs;
    QTest::newRow("a data directory in another user's home")
        << u"mkdir -m 755 $D/home && chown 65534 $D/home && "_qs + asNobody +
               u"mkdir -p $D/home/.local/share/Trellowind && "_qs + asNobody +
               u"ln -s $V $D/home/.local/share/Trellowind/Trellowind.tmp"_qs
        << QString() << QStringList{u"show"_qs} << 1 << u"--data-dir"_qs;
    // Root's own directory, with links left in it: replaced, never written through.
    QTest::newRow("links left in root's own directory")
        << u"mkdir -m 700 $D/data && ln -s $V $D/data/Trellowind.tmp && "
           "ln -s $V $D/data/hostsbak.bak"_qs
        << u"$D/data"_qs << QStringList{u"backup"_qs} << 0 << QString();
}

void TestFaults::linksPlantedInTheDataDirectory()
{
    QFETCH(QString, setup);
    QFETCH(QString, dataDir);
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (::geteuid() != 0 || QStandardPaths::findExecutable(u"setpriv"_qs).isEmpty())
        QSKIP("needs root and setpriv to act as a second user");
    QTemporaryDir dir;
    // The test directory is root's; a user must reach into it to plant links.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString hosts = dir.filePath(u"hosts"_qs);
    writeBytes(hosts, "127.0.0.1 localhost\n");
    const QString victim = dir.filePath(u"shadow"_qs);
    writeBytes(victim, "root:secret\n");
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"D"_qs, dir.path());
    env.insert(u"V"_qs, victim);
    // As under sudo -E: root, with the user's home.
    env.insert(u"HOME"_qs, dir.filePath(u"home"_qs));
    env.remove(u"XDG_DATA_HOME"_qs);
    cli.setProcessEnvironment(env);
    QString run = setup + u" && exec \"$0\" --hosts-file \"$D/hosts\""_qs;
    if (!dataDir.isEmpty())
        run += u" --data-dir \""_qs + dataDir + u'"';
    cli.start(u"sh"_qs,
              QStringList{u"-c"_qs, run + u" \"$@\""_qs, QStringLiteral(TRELLOWIND_CLI_PATH)} +
                  command);
    expectOutcome(cli, exitCode, message);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readBytes(victim), QByteArray("root:secret\n"));
    QFileInfo info(victim);
    QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(readBytes(hosts), QByteArray("127.0.0.1 localhost\n"));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
