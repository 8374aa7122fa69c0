/*
 * Runs the whitelist commands of an editor session against real files and compares the resulting
 * bytes. Most slots build a Fixture from hosts bytes, put a whitelist beside it, call one method
 * of session.whitelist() and then check the hosts file, the table in memory and the whitelist
 * file. The order matters: the whitelist must be on disk, and the answer to any question scripted,
 * before the call. Removal, delete-and-add and adding back are covered in turn, then the agreement
 * of the two whitelist readers, and last the speed of a removal over a large table.
 */
#include "lists/Whitelist.h"
#include "session/EditorSession.h"
#include "support/SessionFixture.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The exact question deleteAddToWhitelist asks. The tests script an answer to this text, so a
// change of wording in the program must be made here too.
const QString kDeleteAdd = u"Press OK to Delete line and Add to Whitelist"_qs;

// A session opened on the hosts bytes passed to the inherited constructor, with raw access to its
// whitelist. Bytes are compared rather than lines, so that a changed line end or a lost blank
// fails a test.
struct Fixture : SessionFixture
{
    using SessionFixture::SessionFixture;
    QByteArray whitelist() const { return readBytes(session.appFiles().whitelistPath()); }
    void setWhitelist(const QByteArray& bytes)
    {
        writeBytes(session.appFiles().whitelistPath(), bytes);
    }
    // Reads the table in memory, not the file. The ';' after each cell keeps empty hosts visible:
    // rows localhost, empty and a give "localhost;;a;", where a plain join would hide the gap.
    QByteArray hosts() const
    {
        QByteArray out;
        for (std::size_t r = 0; r < session.document().table().rowCount(); ++r) {
            const auto h = session.document().table().host(r);
            out += QByteArray(h.data(), qsizetype(h.size())) + ';';
        }
        return out;
    }
};

} // namespace

// Qt Test feeds each slot from the slot of the same name plus "_data", so both must be renamed
// together. Q_OBJECT in a .cpp file is also why the .moc is included at the end.
class TestWhitelist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removes_data();
    void removes();
    void removeMatchingNothingWritesNothing_data();
    void removeMatchingNothingWritesNothing();
    void deleteAddAppendsUntrimmed_data();
    void deleteAddAppendsUntrimmed();
    void deleteAddCancelled();
    void addsBack_data();
    void addsBack();
    void addWithoutWhitelistDoesNothing();
    void readersAgree_data();
    void readersAgree();
    void removalUsesAHashSet();
};

void TestWhitelist::removes_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("remaining"); // host cells, each followed by ';'
    // Eight rows: the empty line and the lone "#" each become a row with an empty host, which is
    // why two empty cells follow Ads.Example in the results.
    const QByteArray hosts =
        "0.0.0.0 ads.example\n127.0.0.1 localhost\n0.0.0.0 ads.example\n"
        "0.0.0.0 Ads.Example\n\n#\n0.0.0.0 track.example\n0.0.0.0 ads.example\n";
    // Rows 0, 2 and 7 hold ads.example. Row 0 stays because of its place, 2 and 7 go, and
    // Ads.Example in row 3 stays because its case differs, so eight rows become six.
    QTest::newRow("first row never removed, every later match is")
        << hosts << QByteArray("ads.example\r\n")
        << QByteArray("ads.example;localhost;Ads.Example;;;track.example;");
    // ADS.EXAMPLE equals neither spelling in the table, so all eight rows stay.
    QTest::newRow("letter case counts") << hosts << QByteArray("ADS.EXAMPLE\n")
                                        << QByteArray("ads.example;localhost;ads.example;"
                                                      "Ads.Example;;;track.example;ads.example;");
    // A blank left after a name by hand must not quietly stop the match.
    QTest::newRow("blanks around a name are not part of it")
        << hosts << QByteArray("track.example \n")
        << QByteArray("ads.example;localhost;ads.example;Ads.Example;;;ads.example;");
    QTest::newRow("tabs around a name, a CR line end")
        << hosts << QByteArray("\ttrack.example\t\r\n")
        << QByteArray("ads.example;localhost;ads.example;Ads.Example;;;ads.example;");
    // If a blank line were taken as an empty name, it would match the two rows without a host and
    // delete them. Only track.example goes here.
    QTest::newRow("empty lines name no host: empty hosts stay")
        << hosts << QByteArray("\r\n  \r\ntrack.example\r\n")
        << QByteArray("ads.example;localhost;ads.example;Ads.Example;;;ads.example;");
    // The host cell of row 1 is exactly "# mine", so a plain text comparison would remove it. It
    // stays because the whitelist line is skipped as a comment, and "mine" is not taken out of
    // that line either.
    QTest::newRow("a comment line names no host")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 # mine\n0.0.0.0 mine\n")
        << QByteArray("# mine\n") << QByteArray("localhost;# mine;mine;");
    QTest::newRow("duplicates in the whitelist")
        << hosts << QByteArray("track.example\ntrack.example\n")
        << QByteArray("ads.example;localhost;ads.example;"
                      "Ads.Example;;;ads.example;");
    // Neither text ends in a line break, so this covers the last line of both: b must still be
    // read as a name and still be found as a host.
    QTest::newRow("match on the last row")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 a\n0.0.0.0 b") << QByteArray("b")
        << QByteArray("localhost;a;");
    // The only row is also the first one, so it stays although its host is whitelisted. The table
    // does not become empty.
    QTest::newRow("one-row table")
        << QByteArray("0.0.0.0 a\n") << QByteArray("a\n") << QByteArray("a;");
    // The explicit length 5 keeps the bytes after the NUL, where a plain literal would be cut off
    // there. Since reading stops at the NUL, a is removed and b is not.
    QTest::newRow("NUL ends the whitelist")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 a\n0.0.0.0 b\n") << QByteArray("a\n\0b\n", 5)
        << QByteArray("localhost;b;");
}

void TestWhitelist::removes()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, remaining);
    Fixture f(hosts);
    f.setWhitelist(whitelist);
    QVERIFY(f.session.whitelist().removeWhitelistItems().ok());
    QCOMPARE(f.hosts(), remaining);
    QCOMPARE(f.whitelist(), whitelist); // only read
    // One line per row: this ties the saved file to the table, so a removal done only in memory
    // would fail here.
    QCOMPARE(f.file().count('\n'), qsizetype(f.session.document().table().rowCount()));
    // The caption must be back at its idle text once the command returns.
    QVERIFY(f.shell.caption().endsWith(u" Lines - Idle"_qs));
}

// A removal that matches nothing (no whitelist, or none of its names in the file) writes
// nothing: the file keeps its own spacing.
void TestWhitelist::removeMatchingNothingWritesNothing_data()
{
    QTest::addColumn<QByteArray>("whitelist"); // "<none>": no whitelist file
    QTest::newRow("no whitelist") << QByteArray("<none>");
    QTest::newRow("no name in the file") << QByteArray("other.example\n*.elsewhere.test\n");
}

void TestWhitelist::removeMatchingNothingWritesNothing()
{
    QFETCH(QByteArray, whitelist);
    // The run of three blanks and the trailing comment are there to be lost: a save in table form
    // would put a tab between address and host, so equal bytes prove that no save took place.
    const QByteArray hosts = "127.0.0.1   localhost\n0.0.0.0 a # c\n";
    Fixture f(hosts);
    if (whitelist != "<none>")
        writeBytes(f.session.appFiles().whitelistPath(), whitelist);
    QVERIFY(f.session.whitelist().removeWhitelistItems().ok());
    QCOMPARE(f.file(), hosts);
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(2));
    // The whitelist exists afterwards only if the test wrote it: a removal must not create an
    // empty one.
    QCOMPARE(QFile::exists(f.session.appFiles().whitelistPath()), whitelist != "<none>");
}

void TestWhitelist::deleteAddAppendsUntrimmed_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("before"); // "<none>": no whitelist file
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("remaining");
    // Rows 1 and 3 name the same host, but the cell of row 1 is "a.example # ads", comment
    // included. That whole cell is appended, and only the row given by index is deleted, so the
    // other one stays.
    const QByteArray hosts = "127.0.0.1 localhost\n0.0.0.0 a.example # ads\n\n0.0.0.0 a.example\n";
    // A new whitelist gets LF line ends; one that has lines keeps their ends.
    QTest::newRow("new file") << hosts << QByteArray("<none>") << 1
                              << QByteArray("a.example # ads\n")
                              << QByteArray("localhost;;a.example;");
    // The missing break after y is added first. Without it the new name would join the last line
    // as "ya.example".
    QTest::newRow("appended after a last line without a break")
        << hosts << QByteArray("x\ny") << 3 << QByteArray("x\ny\na.example\n")
        << QByteArray("localhost;a.example # ads;;");
    // The same append with the file's own ends: both the break supplied after y and the one after
    // the new name are CR LF.
    QTest::newRow("appended, CR LF kept")
        << hosts << QByteArray("x\r\ny") << 3 << QByteArray("x\r\ny\r\na.example\r\n")
        << QByteArray("localhost;a.example # ads;;");
    // Row 2 has no host, yet the command still runs: it appends a bare CR LF and deletes the row.
    QTest::newRow("empty host appends an empty line")
        << hosts << QByteArray("x\r\n") << 2 << QByteArray("x\r\n\r\n")
        << QByteArray("localhost;a.example # ads;a.example;");
    // The name still reaches the whitelist, but the last remaining row is not deleted, so the host
    // is then in both places.
    QTest::newRow("one-row table keeps its row")
        << QByteArray("0.0.0.0 only.example\n") << QByteArray("<none>") << 0
        << QByteArray("only.example\n") << QByteArray("only.example;");
}

void TestWhitelist::deleteAddAppendsUntrimmed()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, before);
    QFETCH(int, row);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, remaining);
    Fixture f(hosts);
    if (before != "<none>")
        f.setWhitelist(before);
    // Must precede the call, which asks the question while it runs. The allShown check at the end
    // catches a command that went ahead without asking.
    f.shell.expectAsk(kDeleteAdd, true);
    QVERIFY(f.session.whitelist().deleteAddToWhitelist(row).ok());
    QCOMPARE(f.whitelist(), after);
    QCOMPARE(f.hosts(), remaining);
    QVERIFY(f.shell.allShown());
}

void TestWhitelist::deleteAddCancelled()
{
    const QByteArray hosts = "127.0.0.1 localhost\n0.0.0.0 a\n";
    Fixture f(hosts);
    f.shell.expectAsk(kDeleteAdd, false);
    // Declining is not an error: the result is still ok, but no whitelist is created and the hosts
    // file keeps its bytes.
    QVERIFY(f.session.whitelist().deleteAddToWhitelist(1).ok());
    QVERIFY(!QFile::exists(f.session.appFiles().whitelistPath()));
    QCOMPARE(f.file(), hosts);
    QVERIFY(f.shell.allShown());
}

void TestWhitelist::addsBack_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("result");
    // b.example is in both files and must come out once, not twice.
    QTest::newRow("entries come back sorted and merged")
        << QByteArray("127.0.0.1 localhost\n0.0.0.0 b.example\n")
        << QByteArray("a.example\r\nb.example\r\n")
        // b.example, the one blocking entry, gives 0.0.0.0; the hosts file's LF ends stay.
        << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\ta.example\n"
                      "0.0.0.0\tb.example\n");
    // A comment line once came back as a row with no host: "127.0.0.1<TAB>".
    QTest::newRow("comment lines put nothing back")
        << QByteArray("127.0.0.1 localhost\r\n")
        << QByteArray("# kept out for the shop\r\na.example\r\n  # indented note\r\n")
        << QByteArray("127.0.0.1\tlocalhost\r\n\r\n127.0.0.1\ta.example\r\n");
    QTest::newRow("names come back trimmed")
        << QByteArray("127.0.0.1 localhost\r\n") << QByteArray("  b.example \r\n\ta.example\t\r\n")
        << QByteArray("127.0.0.1\tlocalhost\r\n\r\n127.0.0.1\ta.example\r\n"
                      "127.0.0.1\tb.example\r\n");
    // No name is added, yet the file is rewritten: the "# note" line goes and tabs replace the
    // blanks. A whitelist that does not exist, by contrast, leaves the file untouched, as
    // addWithoutWhitelistDoesNothing checks.
    QTest::newRow("blank lines only: still saved, sorted, reloaded")
        << QByteArray("127.0.0.1 localhost\n# note\n0.0.0.0 c\n") << QByteArray("\r\n  \r\n\t\r\n")
        << QByteArray("127.0.0.1\tlocalhost\n\n0.0.0.0\tc\n");
    // The localhost line in the result is not in the input; saving the sorted table supplies it.
    QTest::newRow("no localhost row: the address is one blank")
        << QByteArray("# nothing\n")
        << QByteArray("a.example\n")
        // The row (" ", "a.example") names no blocking address, so it stays a raw line; its
        // blank address is written as it is.
        << QByteArray("127.0.0.1\tlocalhost\n\n \ta.example\n");
    // The hosts come back on the last localhost row's blocking address, never on a commented
    // one's "#" (which the sort would drop) or on an IPv6 loopback address.
    QTest::newRow("commented-out localhost row after the blocking one")
        << QByteArray("0.0.0.0 localhost\n0.0.0.0 b.example\n# localhost\n")
        << QByteArray("a.example\n")
        << QByteArray("0.0.0.0\tlocalhost\n\n0.0.0.0\ta.example\n"
                      "0.0.0.0\tb.example\n");
    QTest::newRow("IPv6 localhost rows after the blocking one")
        << QByteArray("0.0.0.0 localhost\n0.0.0.0 b.example\n::1 localhost\n"
                      "fe80::1%lo0 localhost\n")
        << QByteArray("a.example\n")
        << QByteArray("0.0.0.0\tlocalhost\n\n0.0.0.0\ta.example\n"
                      "0.0.0.0\tb.example\nfe80::1%lo0\tlocalhost\n");
}

void TestWhitelist::addsBack()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, result);
    Fixture f(hosts);
    f.setWhitelist(whitelist);
    QVERIFY(f.session.whitelist().addInWhitelistItems().ok());
    QCOMPARE(f.file(), result);
    QCOMPARE(f.whitelist(), whitelist);
}

void TestWhitelist::addWithoutWhitelistDoesNothing()
{
    const QByteArray hosts = "127.0.0.1   localhost\n";
    Fixture f(hosts);
    QVERIFY(f.session.whitelist().addInWhitelistItems().ok());
    QCOMPARE(f.file(), hosts); // not even saved in table form
}

// Remove Whitelist Items and the lists' update (and "why") read whitelist.txt through
// separate paths: both must take the same lines as names.
void TestWhitelist::readersAgree_data()
{
    QTest::addColumn<QByteArray>("whitelist");
    QTest::addColumn<QByteArray>("host"); // lower case: the update's names are lowered
    QTest::addColumn<bool>("covered");
    QTest::newRow("trailing blank")
        << QByteArray("ads.example \n") << QByteArray("ads.example") << true;
    QTest::newRow("tab before") << QByteArray("\tads.example\n") << QByteArray("ads.example")
                                << true;
    QTest::newRow("comment line") << QByteArray("# ads.example\n") << QByteArray("ads.example")
                                  << false;
    QTest::newRow("indented comment")
        << QByteArray("  #ads.example\r\n") << QByteArray("ads.example") << false;
    // The pattern must be trimmed before it is taken as a wildcard, and the removal has to honour
    // wildcards just as covers() does.
    QTest::newRow("wildcard with blanks around")
        << QByteArray(" *.example.com \n") << QByteArray("ads.example.com") << true;
    QTest::newRow("commented-out wildcard")
        << QByteArray("#*.example.com\n") << QByteArray("ads.example.com") << false;
    QTest::newRow("lone CR line ends")
        << QByteArray("x.example\rads.example\r") << QByteArray("ads.example") << true;
    // The name after the NUL must not count for either reader. The length is given because the
    // literal would otherwise end at its first NUL.
    QTest::newRow("NUL ends the text")
        << QByteArray("x.example\n\0ads.example\n", 24) << QByteArray("ads.example") << false;
}

void TestWhitelist::readersAgree()
{
    QFETCH(QByteArray, whitelist);
    QFETCH(QByteArray, host);
    QFETCH(bool, covered);
    const Whitelist parsed = Whitelist::parse(whitelist.toStdString());
    QCOMPARE(parsed.covers(host.toStdString()), covered);
    // The tested host goes in the second row on purpose: the first row is never removed, so there
    // it would look uncovered whatever the whitelist said.
    Fixture f("127.0.0.1 localhost\n0.0.0.0 " + host + "\n");
    f.setWhitelist(whitelist);
    QVERIFY(f.session.whitelist().removeWhitelistItems().ok());
    // The same flag decides both checks: covered leaves "localhost;", uncovered leaves
    // "localhost;ads.example;" for that host.
    QCOMPARE(f.hosts(), QByteArray("localhost;") + (covered ? QByteArray() : host + ';'));
}

void TestWhitelist::removalUsesAHashSet()
{
    QByteArray hosts = "127.0.0.1 localhost\n";
    QByteArray whitelist;
    for (int i = 0; i < 200000; ++i)
        hosts += "0.0.0.0 host" + QByteArray::number(i) + ".example\n";
    // Every twentieth host, so 200000 / 20 = 10000 names. host0 is among them and can go, since
    // localhost holds the first row.
    for (int i = 0; i < 200000; i += 20)
        whitelist += "host" + QByteArray::number(i) + ".example\r\n";
    Fixture f(hosts);
    f.setWhitelist(whitelist);
    // Started after the set-up, so that loading the table is not counted.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(f.session.whitelist().removeWhitelistItems().ok());
    qInfo("10,000 whitelist lines over 200,001 rows: %lld ms", timer.elapsed());
    // 190001 rows are left: localhost and the 190000 hosts not listed. Comparing each row with
    // each name would take up to two billion comparisons, which is what the time limit below is
    // meant to catch.
    QCOMPARE(f.session.document().table().rowCount(), std::size_t(1 + 200000 - 10000));
    QVERIFY2(timer.elapsed() < 5000, "a pass that compares line by line would take minutes");
}

QTEST_GUILESS_MAIN(TestWhitelist)
#include "test_whitelist.moc"
