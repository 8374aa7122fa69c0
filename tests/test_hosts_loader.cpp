#include "hosts/HostsLoader.h"
#include "hosts/TableFormat.h"
#include "support/ScriptedShell.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

class TestHostsLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLines_data();
    void splitsLines();
    void loadsFiles_data();
    void loadsFiles();
    void setsLocalhostAddress_data();
    void setsLocalhostAddress();
    void hostCellIsCut();
    void savedTableLoadsTheSame();
    void reportsProgress();
    void unreadableFileIsAnError_data();
    void unreadableFileIsAnError();
    void hugeLineAndManyEmptyLines();
    void rowsMatchTheTemporaryFile();

private:
    HostTable load(const QByteArray& bytes, std::string* localhost = nullptr);
    QTemporaryDir m_dir;
};

static QByteArray b(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// "address|host" per row, rows joined by newlines.
static QByteArray render(const HostTable& table)
{
    QByteArrayList rows;
    for (std::size_t i = 0; i < table.rowCount(); ++i)
        rows.append(b(table.address(i)) + '|' + b(table.host(i)));
    return rows.join('\n');
}

HostTable TestHostsLoader::load(const QByteArray& bytes, std::string* localhost)
{
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, bytes);
    ScriptedShell shell;
    std::string address;
    Result<HostTable> table = loadHostsFile(hosts, m_dir.filePath(u"Trellowind.tmp"_qs),
                                            statusBarProgress(shell), address);
    if (!table) {
        qWarning("%s", qPrintable(table.error().message));
        return HostTable();
    }
    if (localhost)
        *localhost = address;
    return std::move(table).value();
}

void TestHostsLoader::splitsLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("entry") << QByteArray("127.0.0.1 localhost") << QByteArray("127.0.0.1")
                           << QByteArray("localhost");
    QTest::newRow("inline comment") << QByteArray("0.0.0.0 ads.example # tracker")
                                    << QByteArray("0.0.0.0") << QByteArray("ads.example # tracker");
    QTest::newRow("comment") << QByteArray("# a comment") << QByteArray("#")
                             << QByteArray("a comment");
    QTest::newRow("hash alone") << QByteArray("#") << QByteArray("#") << QByteArray();
    QTest::newRow("comment without space")
        << QByteArray("#comment") << QByteArray() << QByteArray("#comment");
    QTest::newRow("no address") << QByteArray("localhost") << QByteArray()
                                << QByteArray("localhost");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("single space") << QByteArray(" ") << QByteArray() << QByteArray();
}

void TestHostsLoader::splitsLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, host);
    const SplitLine cells =
        splitHostsLine(std::string_view(line.constData(), std::size_t(line.size())));
    QCOMPARE(b(cells.address), address);
    QCOMPARE(b(cells.host), host);
}

void TestHostsLoader::loadsFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("empty file is one empty row") << QByteArray() << QByteArray("|");
    QTest::newRow("no final break") << QByteArray("a b\nc d") << QByteArray("a|b\nc|d");
    QTest::newRow("final break") << QByteArray("a b\nc d\n") << QByteArray("a|b\nc|d");
    QTest::newRow("blank and control line")
        << QByteArray("a b\n \t\x01\x02 \nc d") << QByteArray("a|b\n|\nc|d");
    QTest::newRow("tabs are spaces")
        << QByteArray("0.0.0.0\tads.example") << QByteArray("0.0.0.0|ads.example");
    QTest::newRow("two tabs") << QByteArray("127.0.0.1\t\tads.example")
                              << QByteArray("127.0.0.1|ads.example");
    QTest::newRow("five spaces") << QByteArray("127.0.0.1     localhost")
                                 << QByteArray("127.0.0.1|localhost");
    QTest::newRow("leading blanks") << QByteArray("  \t 0.0.0.0 x ") << QByteArray("0.0.0.0|x");
    QTest::newRow("tab inside host becomes space") << QByteArray("1 a\tb") << QByteArray("1|a b");
    QTest::newRow("NUL ends the text")
        << QByteArray("a b\nc d\0e f\ng h", 15) << QByteArray("a|b\nc|d");
    QTest::newRow("NUL at start") << QByteArray("\0a b", 4) << QByteArray("|");
    QTest::newRow("lone CR and CRLF")
        << QByteArray("a b\rc d\r\ne f") << QByteArray("a|b\nc|d\ne|f");
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("0.0.0.0 caf\xe9.example\n\xff\xfe \x80")
        << QByteArray("0.0.0.0|caf\xe9.example\n\xff\xfe|\x80");
    QTest::newRow("control character inside kept") << QByteArray("a b\x07"
                                                                 "c")
                                                   << QByteArray("a|b\x07"
                                                                 "c");
    QTest::newRow("Ctrl+Z is text") << QByteArray("a b\n\x1a") << QByteArray("a|b\n|");
}

void TestHostsLoader::loadsFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, rows);
    const HostTable table = load(file);
    QCOMPARE(render(table), rows);
    // The rows are what the table file reader makes of the temporary file.
    const QByteArray temp = readBytes(m_dir.filePath(u"Trellowind.tmp"_qs));
    QVERIFY(TableFormat::parseTable(std::string_view(temp.constData(), std::size_t(temp.size()))) ==
            table);
}

void TestHostsLoader::setsLocalhostAddress_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("plain") << QByteArray("127.0.0.1 localhost") << QByteArray("127.0.0.1");
    QTest::newRow("any case") << QByteArray("0.0.0.0 LocalHost") << QByteArray("0.0.0.0");
    QTest::newRow("last wins") << QByteArray("0.0.0.0 localhost\n127.0.0.1 localhost")
                               << QByteArray("127.0.0.1");
    // Only a blocking address counts: other loopback rows and comments are the person's own.
    QTest::newRow("IPv6 loopback rows after it do not count")
        << QByteArray("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo0 localhost\n"
                      "127.0.1.1 localhost\n# localhost\n#0.0.0.0 localhost")
        << QByteArray("127.0.0.1");
    QTest::newRow("IPv6 loopback alone keeps previous")
        << QByteArray("::1 localhost") << QByteArray("previous");
    QTest::newRow("inline comment does not count")
        << QByteArray("127.0.0.1 localhost # loopback") << QByteArray("previous");
    QTest::newRow("comment row keeps previous")
        << QByteArray("# localhost") << QByteArray("previous");
    QTest::newRow("longer address keeps previous")
        << QByteArray("127.0.0.10 localhost") << QByteArray("previous");
    QTest::newRow("none keeps previous") << QByteArray("0.0.0.0 ads") << QByteArray("previous");
    QTest::newRow("host only keeps previous") << QByteArray("localhost") << QByteArray("previous");
}

void TestHostsLoader::setsLocalhostAddress()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, address);
    std::string localhost = "previous";
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, file);
    ScriptedShell shell;
    QVERIFY(loadHostsFile(hosts, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), localhost)
                .ok());
    QCOMPARE(QByteArray::fromStdString(localhost), address);
}

void TestHostsLoader::hostCellIsCut()
{
    QByteArray withSpace = QByteArray(9, 'a') + ' ' + QByteArray(1990, 'h');
    HostTable table = load(withSpace);
    QCOMPARE(table.address(0).size(), std::size_t(9));
    QCOMPARE(table.host(0).size(), std::size_t(899));

    table = load(QByteArray(2000, 'x'));
    QCOMPARE(table.address(0).size(), std::size_t(0));
    QCOMPARE(table.host(0).size(), std::size_t(900));
}

void TestHostsLoader::savedTableLoadsTheSame()
{
    const HostTable first =
        load("# header\n127.0.0.1\tlocalhost\n\n0.0.0.0   a.b # c\n#x\n\xe9 \xff");
    std::string saved;
    for (std::size_t i = 0; i < first.rowCount(); ++i)
        TableFormat::appendRow(saved, first.address(i), first.host(i));
    QVERIFY(load(QByteArray::fromStdString(saved)) == first);
}

void TestHostsLoader::reportsProgress()
{
    const QString hosts = m_dir.filePath(u"hosts"_qs);
    writeBytes(hosts, "a b\nc d\ne f\n");
    ScriptedShell shell;
    std::string localhost;
    QVERIFY(loadHostsFile(hosts, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), localhost)
                .ok());
    QCOMPARE(shell.captions,
             (QStringList{u"Processing Hosts File"_qs, u"Populating List - Please Wait"_qs}));
    QCOMPARE(shell.statusMaximum, 2);
}

void TestHostsLoader::unreadableFileIsAnError_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing") << false;
    QTest::newRow("directory") << true;
}

void TestHostsLoader::unreadableFileIsAnError()
{
    QFETCH(bool, directory);
    const QString path = m_dir.filePath(directory ? u"dir"_qs : u"nothing"_qs);
    if (directory)
        QVERIFY(QDir().mkpath(path));
    ScriptedShell shell;
    std::string localhost;
    const Result<HostTable> table =
        loadHostsFile(path, m_dir.filePath(u"t.tmp"_qs), statusBarProgress(shell), localhost);
    QVERIFY(!table.ok());
    QCOMPARE(table.error().message, u"Cannot open file "_qs + path);
}

void TestHostsLoader::hugeLineAndManyEmptyLines()
{
    // A 32 MB line, then a million empty lines.
    QByteArray file = "0.0.0.0 " + QByteArray(32 << 20, 'h') + '\n' + QByteArray(1000000, '\n');
    const HostTable table = load(file);
    QCOMPARE(table.rowCount(), std::size_t(1000001));
    QCOMPARE(table.host(0).size(), std::size_t(899));
    QCOMPARE(table.host(1000000).size(), std::size_t(0));
}

void TestHostsLoader::rowsMatchTheTemporaryFile()
{
    // Random files over the bytes that matter to the passes: the rows built in place must
    // always equal what reading the temporary file back would give.
    static const char alphabet[] = {' ', ' ', '\t',   '\r',   '\n',   '\n', '#',
                                    'a', 'b', '\x01', '\xff', '\x1a', '.',  '0'};
    QRandomGenerator rng(20261216);
    const QString temp = m_dir.filePath(u"Trellowind.tmp"_qs);
    for (int round = 0; round < 3000; ++round) {
        QByteArray file;
        const int size = int(rng.bounded(0, 60));
        for (int i = 0; i < size; ++i)
            file.append(alphabet[rng.bounded(int(sizeof alphabet))]);
        if (rng.bounded(8) == 0)
            file.append(QByteArray(int(rng.bounded(895, 905)), 'h'));
        const HostTable table = load(file);
        const QByteArray written = readBytes(temp);
        QVERIFY2(TableFormat::parseTable(
                     std::string_view(written.constData(), std::size_t(written.size()))) == table,
                 file.toHex().constData());
    }
}

QTEST_GUILESS_MAIN(TestHostsLoader)
#include "test_hosts_loader.moc"
