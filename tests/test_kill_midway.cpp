// Every command that rewrites the whole hosts file in several steps, killed with SIGKILL at
// random moments: the hosts file must always be byte for byte the old file or the final one.
// TRELLOWIND_KILL_TRIALS sets the trials per command (a few by default, to keep CI fast) and
// TRELLOWIND_KILL_SEED the random delays.
#include "cli/Cli.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestFiles.h"

#include <csignal>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

constexpr int kDefaultTrials = 3;
constexpr int kHostLines = 50000;

// A blocklist-shaped hosts file: the localhost line, the person's own mappings, comments,
// blocking entries on both addresses in no order, some of them twice.
QByteArray hostsText(int lines, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray text = "# hosts\r\n127.0.0.1\tlocalhost\r\n10.0.0.5 nas.home\r\n";
    for (int i = 0; i < lines; ++i) {
        const quint32 n = random.bounded(quint32(lines));
        if (i % 97 == 0)
            text += "# section " + QByteArray::number(n) + "\r\n";
        text += (n % 3 == 0 ? "127.0.0.1 " : "0.0.0.0 ") + QByteArray("ads") +
                QByteArray::number(n) + ".example" + QByteArray::number(n % 7) + ".com\r\n";
    }
    return text;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QVERIFY(QFile::copy(path, target));
    }
}

int trialsPerCommand()
{
    bool ok = false;
    const int trials = qEnvironmentVariableIntValue("TRELLOWIND_KILL_TRIALS", &ok);
    return ok && trials > 0 ? trials : kDefaultTrials;
}

} // namespace

class TestKillMidway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oldOrFinalFile_data();
    void oldOrFinalFile();

private:
    // The command's starting point: `hosts` and `data` in a directory of the command's own.
    QString prepared(const QString& command);
    // Runs the CLI on a fresh copy of `start`; kills it after `killAfterUs` unless that is
    // negative. Returns the hosts file afterwards and, when not killed, the run's time.
    QByteArray runOnCopy(const QString& start, const QStringList& args, qint64 killAfterUs,
                         qint64* tookUs = nullptr);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    int m_copies = 0;
};

void TestKillMidway::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeBytes(path(u"hosts"_qs), hostsText(kHostLines, 1));
    writeBytes(path(u"list"_qs), hostsText(kHostLines / 4, 2));
    QByteArray whitelist;
    for (int i = 0; i < 300; ++i)
        whitelist += "ads" + QByteArray::number(i * 37) + ".example" +
                     QByteArray::number((i * 37) % 7) + ".com\r\n";
    writeBytes(path(u"whitelist"_qs), whitelist);
}

QString TestKillMidway::prepared(const QString& command)
{
    const QString start = path(u"start-"_qs + command);
    QDir().mkpath(start + u"/data"_qs);
    QDir().mkpath(start + u"/cache"_qs);
    QFile::copy(path(u"hosts"_qs), start + u"/hosts"_qs);
    const auto inProcess = [&](const QStringList& args) {
        std::ostringstream out;
        std::ostringstream err;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(start + u"/cache"_qs));
        return runCli(QStringList{u"--hosts-file"_qs, start + u"/hosts"_qs, u"--data-dir"_qs,
                                  start + u"/data"_qs} +
                          args,
                      out, err);
    };
    if (command == u"whitelist-add"_qs || command == u"whitelist-remove"_qs)
        QFile::copy(path(u"whitelist"_qs), start + u"/data/whitelist.txt"_qs);
    if (command == u"restore-version"_qs) {
        // A version to go back to: the file before a sort.
        if (inProcess({u"sort"_qs}) != 0)
            return {};
    }
    if (command == u"update"_qs) {
        // The list's copy in the cache, made by an update of another file; the server is gone
        // when the trials run, so every update builds the block from the copy.
        ScriptedHttpServer server;
        HttpScript script;
        script.chunks = {hostsText(kHostLines / 2, 3)};
        server.setScript("/list", script);
        if (inProcess({u"list-add"_qs, u"One"_qs, QString::fromLatin1(server.base() + "/list")}) !=
            0)
            return {};
        const QString other = start + u"/other-hosts"_qs;
        writeBytes(other, "127.0.0.1 localhost\r\n");
        std::ostringstream out;
        std::ostringstream err;
        if (runCli({u"--hosts-file"_qs, other, u"--data-dir"_qs, start + u"/data"_qs, u"update"_qs},
                   out, err) != 0)
            return {};
        QFile::remove(other);
    }
    return start;
}

QByteArray TestKillMidway::runOnCopy(const QString& start, const QStringList& args,
                                     qint64 killAfterUs, qint64* tookUs)
{
    const QString copy = path(u"run-"_qs + QString::number(m_copies++));
    copyTree(start, copy);
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CACHE_HOME"_qs, copy + u"/cache"_qs);
    cli.setProcessEnvironment(env);
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    cli.start(
        QStringLiteral(TRELLOWIND_CLI_PATH),
        QStringList{u"--hosts-file"_qs, copy + u"/hosts"_qs, u"--data-dir"_qs, copy + u"/data"_qs} +
            args);
    if (!cli.waitForStarted())
        return {};
    if (killAfterUs >= 0) {
        const qint64 left = killAfterUs - timer.nsecsElapsed() / 1000;
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left));
        ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    }
    cli.waitForFinished(60000);
    if (tookUs)
        *tookUs = timer.nsecsElapsed() / 1000;
    const QByteArray hosts = readBytes(copy + u"/hosts"_qs);
    QDir(copy).removeRecursively();
    return hosts;
}

void TestKillMidway::oldOrFinalFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");

    const QString list = path(u"list"_qs);
    QTest::newRow("sort") << u"sort"_qs << QStringList{u"sort"_qs};
    QTest::newRow("merge") << u"merge"_qs << QStringList{u"merge"_qs, list};
    QTest::newRow("replace") << u"replace"_qs << QStringList{u"replace"_qs, list};
    QTest::newRow("append") << u"append"_qs << QStringList{u"append"_qs, list};
    QTest::newRow("whitelist-add") << u"whitelist-add"_qs << QStringList{u"whitelist-add"_qs};
    QTest::newRow("whitelist-remove")
        << u"whitelist-remove"_qs << QStringList{u"whitelist-remove"_qs};
    QTest::newRow("remove-blocking") << u"remove-blocking"_qs << QStringList{u"remove-blocking"_qs};
    QTest::newRow("update from the cached list") << u"update"_qs << QStringList{u"update"_qs};
    QTest::newRow("restore-version")
        << u"restore-version"_qs << QStringList{u"restore-version"_qs, u"1"_qs};
}

void TestKillMidway::oldOrFinalFile()
{
    QFETCH(QString, command);
    QFETCH(QStringList, args);

    const QString start = prepared(command);
    QVERIFY(!start.isEmpty());
    const QByteArray old = readBytes(start + u"/hosts"_qs);
    qint64 took = 0;
    const QByteArray final = runOnCopy(start, args, -1, &took);
    QVERIFY2(!final.isEmpty() && final != old, "the undisturbed run changes the file");

    const int trials = trialsPerCommand();
    QRandomGenerator random(quint32(qEnvironmentVariableIntValue("TRELLOWIND_KILL_SEED")) +
                            quint32(qHash(command)));
    int olds = 0;
    int finals = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // Spread over the whole run, start-up included: the later moments hold the writes.
        const qint64 at = qint64(random.bounded(quint32(took) + 1));
        const QByteArray after = runOnCopy(start, args, at);
        if (after == old) {
            ++olds;
        } else if (after == final) {
            ++finals;
        } else {
            QFAIL(qPrintable(u"killed after %1 us, the hosts file is neither the old nor the "
                             "final one (%2 bytes)"_qs.arg(at)
                                 .arg(after.size())));
        }
    }
    qInfo("%s: %d trials over %lld us: %d old, %d final", qPrintable(command), trials,
          static_cast<long long>(took), olds, finals);
}

QTEST_GUILESS_MAIN(TestKillMidway)
#include "test_kill_midway.moc"
