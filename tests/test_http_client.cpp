/*
 * Checks the HTTP client and its date parser against a local scripted server, so no outside
 * network is needed. A test scripts the answer for a path, runs a blocking get or head, and then
 * compares the returned result with the bytes in the sink and the requests the server recorded.
 * Limits, time-outs and the referer are set on the client before the transfer they apply to.
 * Failed transfers are expected to come back as a result with ok false, not as an exception or a
 * hang.
 */
#include "download/HttpClient.h"
#include "download/HttpDate.h"
#include "support/ScriptedHttpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTimeZone>

using namespace trellowind;
using namespace trellowind::test;

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsHttpDates_data();
    void readsHttpDates();
    void getsBodies_data();
    void getsBodies();
    void failures_data();
    void failures();
    void stallEndsAfterReadTimeout();
    void bodiesAreBounded_data();
    void bodiesAreBounded();
    void cancelDuringBodyKeepsWhatArrived();
    void cancelBeforeAnswerFails();
    void sendsItsHeadersAndCookies();
    void headReadsLastModified();
};

void TestHttpClient::readsHttpDates_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("date");
    // Three spellings of one instant, so the first three rows must all give this value. The RFC
    // 850 form has a two-digit year: 94 has to become 1994 here, while 23 further down has to
    // become 2023.
    const QDateTime nov94(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << nov94;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << nov94;
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << nov94;
    QTest::newRow("RFC 850, this century") << QByteArray("Monday, 02-Jan-23 10:00:00 GMT")
                                           << QDateTime(QDate(2023, 1, 2), QTime(10, 0), Qt::UTC);
    // Unreadable input has to give an invalid QDateTime, which compares equal to the
    // default-constructed one in these rows.
    QTest::newRow("empty") << QByteArray() << QDateTime();
    QTest::newRow("nonsense") << QByteArray("yesterday") << QDateTime();
    // Qt's own header parser reads past the end of this one (found by fuzzing).
    QTest::newRow("hash and comma") << QByteArray("#,") << QDateTime();
    QTest::newRow("very long") << QByteArray(100000, 'x') << QDateTime();
}

void TestHttpClient::readsHttpDates()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, date);
    // QDateTime equality compares the instant, so this does not check which time zone the parser
    // returns its value in.
    QCOMPARE(parseHttpDate(value), date);
}

// The expected column is the size passed to the begin callback. Three pieces of 20000 bytes
// announce 60000; chunked and until-close bodies have no size to announce, so those rows expect 0.
void TestHttpClient::getsBodies_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("noLength");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("Content-Length") << false << false << qint64(3 * 20000);
    QTest::newRow("chunked") << true << false << qint64(0);
    QTest::newRow("until close") << false << true << qint64(0);
}

void TestHttpClient::getsBodies()
{
    QFETCH(bool, chunked);
    QFETCH(bool, noLength);
    QFETCH(qint64, expected);
    ScriptedHttpServer server;
    HttpScript script;
    script.chunks = {QByteArray(20000, 'a'), QByteArray(20000, 'b'), QByteArray(20000, 'c')};
    script.chunked = chunked;
    script.noLength = noLength;
    // The pause spreads the body over time, so progress can be reported with growing counts.
    script.delayMs = 20;
    server.setScript("/list.zip", script);
    HttpClient client;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // Starts at -1 because 0 is a valid report for an unknown length; a callback that never ran
    // would otherwise pass two of the rows.
    qint64 begun = -1;
    qint64 last = 0;
    int ends = 0;
    const auto result = client.get(QUrl(QString::fromLatin1(server.base() + "/list.zip")), sink,
                                   {[&](qint64 e) { begun = e; },
                                    [&](qint64 n) {
                                        // The count is a running total and may repeat but not
                                        // shrink. QVERIFY returns from the lambda alone, so a
                                        // failure is recorded while the transfer goes on.
                                        QVERIFY(n >= last);
                                        last = n;
                                    },
                                    [&] { ++ends; }});
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(sink.data(), script.chunks.join());
    QCOMPARE(result.received, qint64(60000));
    QCOMPARE(begun, expected);
    QCOMPARE(ends, 1);
}

void TestHttpClient::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("404") << 404 << QByteArray();
    QTest::newRow("500") << 500 << QByteArray();
    QTest::newRow("redirect is not followed") << 302 << QByteArray("/other.zip");
    // Status 0 is no HTTP status; it tells failures() to aim the client at a closed port.
    QTest::newRow("refused connection") << 0 << QByteArray();
}

void TestHttpClient::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    ScriptedHttpServer server;
    HttpScript script;
    script.status = status;
    script.reason = "Whatever";
    script.chunks = {"<html>error page</html>"};
    // The server's address is known only at run time, so the row holds just the path and the base
    // is put in front here.
    if (!location.isEmpty())
        script.headers = {{"Location", server.base() + location}};
    server.setScript("/list.zip", script);
    // The target really answers, so a client that followed the redirect would succeed and be
    // caught by the checks below.
    HttpScript other;
    other.chunks = {"the redirect target"};
    server.setScript("/other.zip", other);
    QByteArray base = server.base();
    if (status == 0) {
        // A port that was open a moment ago and is closed now.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Its number has to be read before close(), after
        // which serverPort() returns 0.
        closed.listen(QHostAddress::LocalHost, 0);
        base = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
        closed.close();
    }
    HttpClient client;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const auto result = client.get(QUrl(QString::fromLatin1(base + "/list.zip")), sink);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(sink.data(), QByteArray()); // an error page is not the list
    // The refused connection never reaches this server, so that row has no requests to go through.
    for (const QByteArray& request : server.requests())
        QVERIFY(!request.startsWith("GET /other.zip"));
}

void TestHttpClient::stallEndsAfterReadTimeout()
{
    ScriptedHttpServer server;
    HttpScript script;
    script.chunks = {"part one", "part two"};
    script.stallAfter = 1;
    server.setScript("/list.zip", script);
    HttpClient client;
    client.setReadTimeout(400);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    const auto result = client.get(QUrl(QString::fromLatin1(server.base() + "/list.zip")), sink);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"The server did not answer in time"_qs);
    // The lower bound leaves 50 ms of timer slack under the 400 ms time-out; the upper one allows
    // for a slow machine but still catches a time-out that was not applied.
    QVERIFY(timer.elapsed() >= 350);
    QVERIFY(timer.elapsed() < 5000);
}

void TestHttpClient::bodiesAreBounded_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("noLength");
    QTest::addColumn<int>("pieces");  // of 1000 bytes
    QTest::addColumn<int>("delayMs"); // before each piece
    QTest::addColumn<QString>("error");
    // Both texts carry the numbers set in bodiesAreBounded(): 10000 bytes, and 1000 ms given as 1
    // second. Change them together.
    const QString tooLarge = u"The download is larger than 10000 bytes"_qs;
    const QString tooSlow = u"The transfer did not end within 1 seconds"_qs;
    QTest::newRow("announced too large") << false << false << 11 << 0 << tooLarge;
    QTest::newRow("chunked, too large") << true << false << 50 << 0 << tooLarge;
    QTest::newRow("until close, too large") << false << true << 50 << 0 << tooLarge;
    // A block now and then keeps the read time-out from ever passing; the deadline does not.
    QTest::newRow("trickle past the deadline") << true << false << 40 << 100 << tooSlow;
    // Ten pieces of 1000 bytes are exactly 10000, so the limit itself is still allowed; the first
    // row's eleven pieces are over it.
    QTest::newRow("at the limit, in time") << false << false << 10 << 0 << QString();
}

void TestHttpClient::bodiesAreBounded()
{
    QFETCH(bool, chunked);
    QFETCH(bool, noLength);
    QFETCH(int, pieces);
    QFETCH(int, delayMs);
    QFETCH(QString, error);
    ScriptedHttpServer server;
    HttpScript script;
    script.chunked = chunked;
    script.noLength = noLength;
    script.delayMs = delayMs;
    for (int i = 0; i < pieces; ++i)
        script.chunks.append(QByteArray(1000, 'z'));
    server.setScript("/list.zip", script);
    HttpClient client;
    // Longer than the deadline, so a read time-out cannot be what ends the trickle. With 100 ms
    // before each piece, about 10 pieces (10000 bytes) arrive in the 1000 ms, which is not yet too
    // large either.
    client.setReadTimeout(2000);
    client.setMaxBodyBytes(10000);
    client.setDeadline(1000);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    const auto result = client.get(QUrl(QString::fromLatin1(server.base() + "/list.zip")), sink);
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error.isEmpty());
    // Holds for failed rows too: bytes beyond the limit must not reach the sink.
    QVERIFY(sink.size() <= 10000);
    // The whole trickle would take 40 * 100 = 4000 ms, so a client that reads to the end fails
    // here.
    QVERIFY(timer.elapsed() < 3000);
}

// Disconnecting once body bytes have arrived counts as success with a short body, unlike a cancel
// before the answer. The caller has to compare received with the expected size to tell the two
// apart.
void TestHttpClient::cancelDuringBodyKeepsWhatArrived()
{
    ScriptedHttpServer server;
    HttpScript script;
    script.chunks = {QByteArray(1000, 'a'), QByteArray(1000, 'b'), QByteArray(1000, 'c')};
    script.delayMs = 50;
    server.setScript("/list.zip", script);
    HttpClient client;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The begin and end callbacks are left empty. The first progress report disconnects, and the
    // 50 ms pauses keep the later pieces from being there already.
    const auto result = client.get(QUrl(QString::fromLatin1(server.base() + "/list.zip")), sink,
                                   {{}, [&](qint64) { client.disconnect(); }, {}});
    QVERIFY(result.ok);
    QVERIFY(result.received > 0);
    QVERIFY(result.received < 3000);
}

void TestHttpClient::cancelBeforeAnswerFails()
{
    ScriptedHttpServer server;
    HttpScript script;
    script.silent = true;
    server.setScript("/list.zip", script);
    HttpClient client;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // Has to be armed before get(), which returns only when the transfer is over; the timer fires
    // while get() waits.
    QTimer::singleShot(200, &client, [&] { client.disconnect(); });
    const auto result = client.get(QUrl(QString::fromLatin1(server.base() + "/list.zip")), sink);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"Cancelled"_qs);
}

void TestHttpClient::sendsItsHeadersAndCookies()
{
    ScriptedHttpServer server;
    HttpScript first;
    // Path=/ makes the cookie valid for /b as well, although /a set it.
    first.headers = {{"Set-Cookie", "visit=1; Path=/"}};
    first.chunks = {"x"};
    server.setScript("/a", first);
    HttpScript second;
    second.chunks = {"y"};
    server.setScript("/b", second);
    // One client makes both requests, since the cookie has to carry over from the first answer to
    // the second request.
    HttpClient client;
    client.setReferer("trellowind.org");
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QVERIFY(client.get(QUrl(QString::fromLatin1(server.base() + "/a")), sink).ok);
    QVERIFY(client.get(QUrl(QString::fromLatin1(server.base() + "/b")), sink).ok);
    QCOMPARE(server.requests().size(), 2);
    const QByteArray head = server.requests().at(1);
    QVERIFY2(head.startsWith("GET /b HTTP/1.1"), head.constData());
    // The line breaks on both sides make this match a whole header line, not part of a longer
    // value.
    QVERIFY2(head.contains("\r\nUser-Agent: Trellowind\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nAccept: text/html, */*\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nReferer: trellowind.org\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nCookie: visit=1\r\n"), head.constData());
}

void TestHttpClient::headReadsLastModified()
{
    ScriptedHttpServer server;
    HttpScript dated;
    dated.headers = {{"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}};
    dated.chunks = {"zip bytes"};
    server.setScript("/dated.zip", dated);
    HttpScript undated;
    undated.chunks = {"zip bytes"};
    server.setScript("/undated.zip", undated);
    HttpClient client;
    const auto withDate = client.head(QUrl(QString::fromLatin1(server.base() + "/dated.zip")));
    QVERIFY(withDate.ok);
    // Converted to UTC so the check holds in whatever time zone the test runs; the next check
    // wants the returned value itself in local time.
    QCOMPARE(withDate.lastModified.toUTC(),
             QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), QTimeZone::utc()));
    QCOMPARE(withDate.lastModified.timeSpec(), Qt::LocalTime);
    const auto without = client.head(QUrl(QString::fromLatin1(server.base() + "/undated.zip")));
    QVERIFY(without.ok);
    // A missing Last-Modified header is no failure: ok stays true and the date is invalid.
    QVERIFY(!without.lastModified.isValid());
    QVERIFY(!client.head(QUrl(QString::fromLatin1(server.base() + "/missing.zip"))).ok);
    QVERIFY(server.requests().at(0).startsWith("HEAD /dated.zip"));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
