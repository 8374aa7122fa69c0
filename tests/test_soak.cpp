// Thousands of random commands on random tables, checked after every step against a plain
// model of the table, and against the file itself: what is on disk must always read back as
// the table the editor shows, whatever came before. Bounded in time.
#include "edit/LineEdits.h"
#include "hosts/TableFormat.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

// A single slot holds the whole soak, so one seed fixes the whole sequence of random files and
// commands. The time limit decides only how far along that sequence a run gets.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomCommandsKeepFileAndTableInStep();
};

namespace {

using Row = std::pair<std::string, std::string>;

// Copies each cell into strings of its own, so the model stays as it was when later commands
// change the table.
std::vector<Row> rowsOf(const HostTable& table)
{
    std::vector<Row> rows;
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        rows.emplace_back(table.address(r), table.host(r));
    return rows;
}

// Joins one to three parts, each followed by a dot, to "example", such as "ads.cdn.example". The
// short list, with both "ads" and "Ads", makes repeated hosts and hosts differing only in case
// common, so the sort has duplicates to merge.
QByteArray randomHost(QRandomGenerator& random)
{
    static const char* const parts[] = {"ads", "Tracker", "cdn", "x", "metrics", "a-b", "Ads"};
    QByteArray host;
    const int n = 1 + random.bounded(3);
    for (int i = 0; i < n; ++i)
        host += QByteArray(parts[random.bounded(int(std::size(parts)))]) + '.';
    return host + "example";
}

QByteArray randomFile(QRandomGenerator& random)
{
    QByteArray text = "127.0.0.1 localhost\n";
    const int lines = random.bounded(1, 60);
    for (int i = 0; i < lines; ++i) {
        switch (random.bounded(6)) {
        case 0:
            text += "# a comment " + QByteArray::number(i) + '\n';
            break;
        case 1:
            text += '\n';
            break;
        case 2:
            text += "127.0.0.1\t" + randomHost(random) + '\n';
            break;
        default:
            text += "0.0.0.0   " + randomHost(random) + "\r\n";
            break;
        }
    }
    return text;
}

} // namespace

void TestSoak::randomCommandsKeepFileAndTableInStep()
{
    // A value that is no number reads as 0, which is then used as the seed.
    const quint32 seed = qEnvironmentVariableIsSet("TRELLOWIND_SOAK_SEED")
                             ? quint32(qEnvironmentVariable("TRELLOWIND_SOAK_SEED").toUInt())
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (set TRELLOWIND_SOAK_SEED to repeat a run)", seed);
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    // The clock is looked at only between files, so a started round of 40 commands is finished.
    while (clock.elapsed() < 8000 && steps < 20000) {
        SessionFixture f(randomFile(random));
        std::vector<Row> model = rowsOf(f.session.document().table());
        for (int i = 0; i < 40; ++i, ++steps) {
            const auto rows = qsizetype(model.size());
            // Needs at least one row; the model keeps one because the delete case never removes
            // the last.
            const qsizetype row = random.bounded(int(rows));
            const std::string& localhost = f.session.document().localhostAddress();
            const bool swappable = localhost == "127.0.0.1" || localhost == "0.0.0.0";
            QString what;
            // Stays true for commands that write the table row by row, whose file can be rebuilt
            // from the model below. Reload and sort clear it.
            bool savesTable = true;
            switch (random.bounded(6)) {
            case 0:
                what = u"delete line"_qs;
                f.shell.expectAsk(u"Press OK to Delete selected line."_qs, true);
                QVERIFY(f.session.lines().deleteLineCommand(row));
                // Deleting the only row must leave the table as it was, so the model keeps that
                // row too.
                if (rows > 1)
                    model.erase(model.begin() + row);
                break;
            case 1: {
                what = u"add line"_qs;
                const QByteArray host = randomHost(random);
                QVERIFY(f.session.lines().addLine(u"0.0.0.0 "_qs + QString::fromLatin1(host)));
                // The typed line must be split at the blank into two cells and land after the last
                // row.
                model.emplace_back("0.0.0.0", host.toStdString());
                break;
            }
            case 2:
                // The row's text goes through the comment rules (pinned down by their own
                // table of cases); every other row stays as it was.
                what = u"toggle comment"_qs;
                QVERIFY(f.session.lines().toggleComment(row));
                model[std::size_t(row)] =
                    toggledComment(model[std::size_t(row)].first, model[std::size_t(row)].second);
                break;
            case 3: {
                // The swap is tried only between the two blocking addresses. Skipping leaves out
                // the checks below, but the loop still counts the step.
                if (!swappable)
                    continue;
                what = u"swap localhost"_qs;
                QVERIFY(f.session.lines().swapLocalhost());
                // Only addresses change (their own table of cases says how); every host stays on
                // its row.
                const std::vector<Row> swapped = rowsOf(f.session.document().table());
                QCOMPARE(swapped.size(), model.size());
                for (std::size_t r = 0; r < model.size(); ++r)
                    QCOMPARE(swapped[r].second, model[r].second);
                model = swapped;
                break;
            }
            case 4:
                what = u"reload"_qs;
                QVERIFY(f.session.document().reloadHosts());
                // Later commands are checked against what the reload gave, so the model starts
                // afresh from it.
                model = rowsOf(f.session.document().table());
                savesTable = false;
                break;
            default: {
                // Sorting keeps every blocking entry's host, however often it runs.
                what = u"sort twice"_qs;
                const QString ask = u"Press OK make changes to your Hosts file.\r\n*Note* - Sort "
                                    "will alphabetize your HOSTS file and remove #statements."_qs;
                // Lower case, because sorting treats hosts differing only in case as one and may
                // keep either spelling.
                QSet<QByteArray> blocked;
                for (const Row& r : model) {
                    if (r.first == "0.0.0.0" || r.first == "127.0.0.1")
                        blocked.insert(QByteArray::fromStdString(r.second).toLower());
                }
                f.shell.expectAsk(ask, true);
                QVERIFY(f.session.files().sortFileCommand());
                f.shell.expectAsk(ask, true);
                QVERIFY(f.session.files().sortFileCommand());
                // Hosts are looked up by name alone, since sorting may give an entry the localhost
                // address.
                model = rowsOf(f.session.document().table());
                for (const Row& r : model)
                    blocked.remove(QByteArray::fromStdString(r.second).toLower());
                QVERIFY2(blocked.isEmpty(), "a blocking entry was lost by sorting");
                savesTable = false;
                break;
            }
            }
            // A scripted prompt that was never asked fails here, in the step that expected it.
            QVERIFY2(f.shell.allShown(), qPrintable(what));
            QVERIFY2(rowsOf(f.session.document().table()) == model, qPrintable(what));
            if (savesTable) {
                // What is on disk is exactly the table the editor shows.
                std::string expected;
                // Rebuilds the file from the model with the document's own line end, so the
                // comparison covers every byte and not just the cells.
                for (const Row& r : model)
                    TableFormat::appendRow(expected, r.first, r.second,
                                           f.session.document().lineEnd());
                QVERIFY2(f.file() == QByteArray::fromStdString(expected), qPrintable(what));
            }
        }
        // Nothing half-written left beside the file.
        const QStringList leftovers =
            QDir(QFileInfo(f.platform.hostsFile()).absolutePath())
                .entryList({u"*.trellowind-*"_qs}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u", "_qs)));
    }
    qInfo("%d commands checked in %lld ms", steps, clock.elapsed());
    // Guards against passing with hardly anything done: five rounds give exactly 200 steps, so at
    // least six must finish.
    QVERIFY(steps > 200);
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
