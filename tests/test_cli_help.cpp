#include "cli/Cli.h"
#include "session/CommandRegistry.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

using namespace trellowind;
using namespace trellowind::test;

namespace {

QByteArray help()
{
    std::ostringstream out;
    std::ostringstream err;
    if (runCli({u"--help"_qs}, out, err) != ExitOk)
        return {};
    return QByteArray::fromStdString(out.str());
}

// The words of a roff request line as the reader sees them: `.BI restore\-version " N"` is
// "restore-version N". The alternating-font requests join their arguments without a blank.
QString roffText(const QString& line)
{
    static const QRegularExpression request(u"^\\.([A-Z]{1,2})\\s+(.*)$"_qs);
    const QRegularExpressionMatch match = request.match(line);
    if (!match.hasMatch())
        return {};
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : match.captured(2)) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    const bool alternating = match.captured(1).size() == 2;
    QString text = words.join(alternating ? QString() : u" "_qs);
    text.replace(u"\\-"_qs, u"-"_qs).replace(u"\\(dq"_qs, u"\""_qs).remove(u"\\&"_qs);
    return text;
}

// The tags of the `.TP` paragraphs of one section of the man page, in order.
QStringList manTags(const QByteArray& page, const QString& section)
{
    QStringList tags;
    bool inSection = false;
    bool tagNext = false;
    for (const QByteArray& raw : page.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u".SH "_qs)) {
            inSection = line.mid(4).remove(u'"') == section;
            continue;
        }
        if (!inSection)
            continue;
        if (tagNext)
            tags << roffText(line);
        tagNext = line == u".TP"_qs;
    }
    return tags;
}

QByteArray manPage()
{
    return readBytes(QStringLiteral(TRELLOWIND_CLI_MAN_PAGE));
}

} // namespace

// What `trellowind-cli --help` shows, and the man page that must describe every word of it.
class TestCliHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpFitsEightyColumns();
    void argumentMistakesTouchNoFile_data();
    void argumentMistakesTouchNoFile();
    void manPageNamesEveryCommand();
    void manPageNamesEveryOption();
};

void TestCliHelp::helpFitsEightyColumns()
{
    const QByteArray text = help();
    QVERIFY(text.startsWith("Usage: trellowind-cli"));
    // No command at all shows the same usage on standard error.
    std::ostringstream out;
    std::ostringstream err;
    QCOMPARE(runCli({}, out, err), int(ExitUsage));
    const QByteArray mistake = QByteArray::fromStdString(err.str());
    QVERIFY(mistake.contains(text));
    for (const QByteArray& line : mistake.split('\n'))
        QVERIFY2(QString::fromUtf8(line).size() <= 80, line.constData());
}

void TestCliHelp::argumentMistakesTouchNoFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("why ''") << QStringList{u"why"_qs, QString()};
    QTest::newRow("restore-version abc") << QStringList{u"restore-version"_qs, u"abc"_qs};
    QTest::newRow("download nolist merge")
        << QStringList{u"download"_qs, u"nolist"_qs, u"merge"_qs};
    QTest::newRow("download mvps append") << QStringList{u"download"_qs, u"mvps"_qs, u"append"_qs};
    QTest::newRow("list-add ftp") << QStringList{u"list-add"_qs, u"A"_qs, u"ftp://x.example/"_qs};
}

// A mistake the command line alone shows is found before the hosts file is read: reading it
// would first offer to create a missing one, and the CLI answers OK.
void TestCliHelp::argumentMistakesTouchNoFile()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString hosts = dir.filePath(u"hosts"_qs);
    const QString data = dir.filePath(u"data"_qs);
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        runCli(QStringList{u"--hosts-file"_qs, hosts, u"--data-dir"_qs, data} + args, out, err);
    QCOMPARE(code, int(ExitUsage));
    QVERIFY(!QFileInfo::exists(hosts));
    QVERIFY(!QFileInfo::exists(data));
}

// A command with a CLI word and no paragraph in the man page, or a paragraph that names a word
// the CLI no longer has, fails here.
void TestCliHelp::manPageNamesEveryCommand()
{
    const QByteArray page = manPage();
    QVERIFY(!page.isEmpty());
    const QStringList tags = manTags(page, u"COMMANDS"_qs);
    QStringList expected;
    for (const Command& command : commandRegistry()) {
        if (!command.word)
            continue;
        QString tag = QString::fromUtf8(command.word);
        if (*command.arguments)
            tag += u' ' + QString::fromUtf8(command.arguments);
        if (command.argumentKind == Arguments::JsonFlag)
            tag += u" [--json]"_qs;
        expected << tag;
        QVERIFY2(tags.contains(tag), qPrintable(u"no man page entry \""_qs + tag + u'"'));
    }
    for (const QString& tag : tags)
        QVERIFY2(expected.contains(tag), qPrintable(u"no such command: \""_qs + tag + u'"'));
}

// Every option --help lists has its paragraph in OPTIONS, with the same value name.
void TestCliHelp::manPageNamesEveryOption()
{
    const QStringList tags = manTags(manPage(), u"OPTIONS"_qs);
    const QString options =
        QString::fromUtf8(help()).section(u"\nOptions:\n"_qs, 1).section(u"\n\nCommands:"_qs, 0, 0);
    QVERIFY(!options.isEmpty());
    static const QRegularExpression option(u"(--[a-z-]+)( [A-Z]+)?"_qs);
    int seen = 0;
    for (const QString& line : options.split(u'\n')) {
        if (!line.startsWith(u"  --"_qs))
            continue; // a summary's second line
        const QString head = line.mid(2).section(u"  "_qs, 0, 0);
        for (QRegularExpressionMatchIterator it = option.globalMatch(head); it.hasNext();) {
            const QString named = it.next().captured(0);
            ++seen;
            const bool described = std::ranges::any_of(tags, [&](const QString& tag) {
                return tag == named || tag.endsWith(u", "_qs + named);
            });
            QVERIFY2(described, qPrintable(u"no man page entry for "_qs + named));
        }
    }
    QCOMPARE(seen, 6); // --hosts-file, --data-dir, --overwrite, --allow-loss, --help, --version
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "test_cli_help.moc"
