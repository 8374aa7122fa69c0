/*
 * Runs ListFetcher with a real HttpClient and ListCache against a local scripted server, and
 * checks both the outcome handed back and the copy left on disk. Most tests first prime the cache
 * with a good list, then change the server's script for the same path and fetch again. The request
 * headers the server saw tell whether the fetcher asked conditionally or for the whole list. The
 * rule running through the tests is that a failed fetch leaves the last good copy readable. A few
 * tests use the cache, the settings or the default directory without the scripted server.
 */
#include "common/IniFile.h"
#include "download/HttpClient.h"
#include "fetch/ListCache.h"
#include "fetch/ListFetcher.h"
#include "support/ScriptedHttpServer.h"

#include <csignal>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

// Lets a script travel through a QTest data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(trellowind::test::HttpScript)

using namespace trellowind;
using namespace trellowind::test;

namespace {

// The good copy is 42 bytes, 20 for the first line and 22 for the second; the tests that shorten
// it or compare sizes rely on its length.
const QByteArray kGood = "0.0.0.0 ads.example\n0.0.0.0 track.example\n";
const QByteArray kEtag = "\"v1\"";
const QByteArray kDate = "Tue, 15 Dec 2026 10:00:00 GMT";
constexpr qint64 kMiB = qint64(1) << 20;

// Builds a reply with the body as a single chunk and leaves the status at the script's default.
// Callers that need several pieces overwrite chunks afterwards.
HttpScript answer(const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    HttpScript script;
    script.headers = std::move(headers);
    script.chunks = {body};
    return script;
}

// Builds a reply that has a status line and headers but sets no chunks, as a 304 or an error needs
// here.
HttpScript status(int code, const QByteArray& reason,
                  QList<QPair<QByteArray, QByteArray>> headers = {})
{
    HttpScript script;
    script.status = code;
    script.reason = reason;
    script.headers = std::move(headers);
    return script;
}

// The value of header `name` in the last request the server received, empty when absent.
QByteArray lastRequestHeader(const ScriptedHttpServer& server, const QByteArray& name)
{
    // At least one request must have arrived, since constLast() may not be called on an empty
    // list.
    const QList<QByteArray> lines = server.requests().constLast().split('\n');
    for (const QByteArray& line : lines) {
        // Only the first colon divides name from value, so a date such as "10:00:00" stays whole.
        // Trimming the value also takes off the CR that splitting at LF leaves behind.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

class TestListFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void downloadsAndKeepsTheCopy();
    void asksWithTheCachedValidators_data();
    void asksWithTheCachedValidators();
    void notModifiedCanLeaveTheBodyUnread();
    void notModifiedNamingAnotherVersion_data();
    void notModifiedNamingAnotherVersion();
    void failuresKeepTheLastGoodCopy_data();
    void failuresKeepTheLastGoodCopy();
    void damagedCopyIsFetchedWhole_data();
    void damagedCopyIsFetchedWhole();
    void newBodyReplacesTheCopy();
    void failedStoreKeepsTheOldCopy();
    void trickleEndsAtTheDeadline();
    void cancelMidBodyKeepsTheCopy_data();
    void cancelMidBodyKeepsTheCopy();
    void refusesAddressesOffTheWeb();
    void httpsToAPlainServerSaysWriteHttp();
    void removeForgetsTheCopy();
    void reusedBodyHoldsOnlyTheNewCopy();
    void limitsComeFromSettings_data();
    void limitsComeFromSettings();
    void defaultDirectoryFollowsXdgCacheHome();

private:
    // The server's base address is part of the URL, so a path alone names a list within one test.
    QUrl url(const QByteArray& path) const
    {
        return QUrl(QString::fromLatin1(m_server->base() + path));
    }
    // Serves kGood with both validators once and fetches it, so the cache holds a copy.
    void prime(ListFetcher& fetcher, const QByteArray& path);

    // These four are replaced by init() before each test and each data row, so no script, request
    // or cached copy carries over. A ListFetcher holds on to the client and cache it is given
    // here, and is therefore made inside the test, after init().
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ListCache> m_cache;
    std::unique_ptr<HttpClient> m_http;
};

// The cache gets a directory below the temporary one that does not exist yet, so the first store
// has to create it.
void TestListFetch::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cache = std::make_unique<ListCache>(m_dir->filePath(u"cache/lists"_qs));
    m_http = std::make_unique<HttpClient>();
}

// Leaves the server with one request recorded and the cache with kGood and both validators. A
// failing QCOMPARE returns only from this helper: the test is marked as failed, but the caller
// carries on with its next line.
void TestListFetch::prime(ListFetcher& fetcher, const QByteArray& path)
{
    m_server->setScript(path, answer(kGood, {{"ETag", kEtag}, {"Last-Modified", kDate}}));
    const FetchOutcome first = fetcher.fetch(url(path));
    QCOMPARE(first.state, FetchState::Downloaded);
    QCOMPARE(first.body, kGood);
}

void TestListFetch::downloadsAndKeepsTheCopy()
{
    ListFetcher fetcher(*m_http, *m_cache);
    // One second is taken off so that a stored time without milliseconds does not seem to lie
    // before the fetch.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    prime(fetcher, "/list.txt");
    // With no copy there is nothing to validate, so the first request must be unconditional.
    QVERIFY(lastRequestHeader(*m_server, "If-None-Match").isEmpty());
    QVERIFY(lastRequestHeader(*m_server, "If-Modified-Since").isEmpty());

    QFile body(m_cache->bodyPath(url("/list.txt")));
    QVERIFY(body.open(QIODevice::ReadOnly));
    QCOMPARE(body.readAll(), kGood);
    const auto read = m_cache->read(url("/list.txt"));
    QVERIFY(read.ok());
    QVERIFY(read->has_value());
    QCOMPARE((*read)->validators.etag, kEtag);
    QCOMPARE((*read)->validators.lastModified, kDate);
    QVERIFY((*read)->fetched >= before);
    // Another address has no copy, even on the same server.
    const auto other = m_cache->read(url("/other.txt"));
    QVERIFY(other.ok());
    QVERIFY(!other->has_value());
}

// Whichever validators the server gave must come back unchanged, including the W/ of a weak ETag.
void TestListFetch::asksWithTheCachedValidators_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::newRow("ETag and Last-Modified") << kEtag << kDate;
    QTest::newRow("ETag only") << kEtag << QByteArray();
    QTest::newRow("Last-Modified only") << QByteArray() << kDate;
    QTest::newRow("weak ETag") << QByteArray("W/\"abc\"") << QByteArray();
}

void TestListFetch::asksWithTheCachedValidators()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QList<QPair<QByteArray, QByteArray>> headers;
    // An empty column means the header is left out of the reply, not sent with an empty value.
    if (!etag.isEmpty())
        headers.append({"ETag", etag});
    if (!lastModified.isEmpty())
        headers.append({"Last-Modified", lastModified});
    ListFetcher fetcher(*m_http, *m_cache);
    m_server->setScript("/l", answer(kGood, headers));
    QCOMPARE(fetcher.fetch(url("/l")).state, FetchState::Downloaded);

    m_server->setScript("/l", status(304, "Not Modified"));
    const FetchOutcome second = fetcher.fetch(url("/l"));
    // For a validator the server never gave, the expected value is empty, which is also what the
    // helper returns for an absent header.
    QCOMPARE(lastRequestHeader(*m_server, "If-None-Match"), etag);
    QCOMPARE(lastRequestHeader(*m_server, "If-Modified-Since"), lastModified);
    QCOMPARE(second.state, FetchState::NotModified);
    QVERIFY(second.ok());
    // The 304 carries no list, so this body can only have come from the cache.
    QCOMPARE(second.body, kGood);
    QVERIFY(second.error.isEmpty());
}

void TestListFetch::notModifiedCanLeaveTheBodyUnread()
{
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    // From here on a 304 is answered without handing over the list; the outcome still gives its
    // size, validators and fetch time.
    fetcher.setBodyOnNotModified(false);

    m_server->setScript("/l", status(304, "Not Modified"));
    const FetchOutcome unread = fetcher.fetch(url("/l"));
    QCOMPARE(lastRequestHeader(*m_server, "If-None-Match"), kEtag);
    QCOMPARE(unread.state, FetchState::NotModified);
    QVERIFY(unread.body.isEmpty());
    // The size is still that of the copy, 42, although the body is empty.
    QCOMPARE(unread.bytes, kGood.size());
    QCOMPARE(unread.validators.etag, kEtag);
    QVERIFY(unread.fetched.isValid());

    // A failure still falls back on the whole copy.
    m_server->setScript("/l", status(500, "Internal Server Error"));
    const FetchOutcome kept = fetcher.fetch(url("/l"));
    QCOMPARE(kept.state, FetchState::KeptCached);
    QCOMPARE(kept.body, kGood);
    QCOMPARE(kept.bytes, kGood.size());

    // A copy shortened by hand is no copy, read or not: asked for whole, no validators sent.
    QFile body(m_cache->bodyPath(url("/l")));
    // One byte is cut off, leaving 41 of 42. The size alone must give the damage away, because
    // this fetcher does not hand out the body on a 304.
    QVERIFY(body.resize(kGood.size() - 1));
    m_server->setScript("/l", answer(kGood, {{"ETag", kEtag}}));
    QCOMPARE(fetcher.fetch(url("/l")).state, FetchState::Downloaded);
    QVERIFY(lastRequestHeader(*m_server, "If-None-Match").isEmpty());
}

// A 304 says "your copy is current", but an ETag in it may name a different version. Tags are
// compared without the weak mark: W/"v1" matches the cached "v1", whereas "v2" and W/"v2" do not.
// A 304 with no ETag is taken at its word.
void TestListFetch::notModifiedNamingAnotherVersion_data()
{
    QTest::addColumn<QByteArray>("answeredEtag");
    QTest::addColumn<bool>("fetchedWhole");
    QTest::newRow("another ETag") << QByteArray("\"v2\"") << true;
    QTest::newRow("another weak ETag") << QByteArray("W/\"v2\"") << true;
    QTest::newRow("the same ETag") << kEtag << false;
    QTest::newRow("the same ETag, weak") << QByteArray("W/" + kEtag) << false;
    QTest::newRow("no ETag") << QByteArray() << false;
}

void TestListFetch::notModifiedNamingAnotherVersion()
{
    QFETCH(QByteArray, answeredEtag);
    QFETCH(bool, fetchedWhole);
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    // Counted after priming, so that the checks below see only the requests of the second fetch.
    const qsizetype primedRequests = m_server->requests().size();

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!answeredEtag.isEmpty())
        headers.append({"ETag", answeredEtag});
    const QByteArray fresh = "0.0.0.0 fresh.example\n";
    // The scripts are answered in order: the 304 to the first request and the fresh list to a
    // second, if one is made.
    m_server->setScripts(
        "/l", {status(304, "Not Modified", headers), answer(fresh, {{"ETag", "\"v2\""}})});
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    QVERIFY(outcome.ok());
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok() && read->has_value());
    if (fetchedWhole) {
        // Two requests in one fetch: the conditional one, then a repeat without validators,
        // because sending them again could bring the same 304.
        QCOMPARE(m_server->requests().size(), primedRequests + 2);
        QVERIFY(lastRequestHeader(*m_server, "If-None-Match").isEmpty());
        QCOMPARE(outcome.state, FetchState::Downloaded);
        QCOMPARE(outcome.body, fresh);
        QCOMPARE((*read)->body, fresh);
        QCOMPARE((*read)->validators.etag, QByteArray("\"v2\""));
    } else {
        // The 304 was accepted, so the second script is never used.
        QCOMPARE(m_server->requests().size(), primedRequests + 1);
        QCOMPARE(outcome.state, FetchState::NotModified);
        QCOMPARE(outcome.body, kGood);
        QCOMPARE((*read)->body, kGood);
    }
}

// Each kind of failure gets a row with a copy in the cache and one without. Eight failures in two
// states, plus the 304 that makes sense only without a copy, give 17 rows. The "why" column is a
// part of the message to look for, not the whole of it.
void TestListFetch::failuresKeepTheLastGoodCopy_data()
{
    QTest::addColumn<bool>("primed");
    QTest::addColumn<HttpScript>("failure");
    QTest::addColumn<QString>("why");
    QTest::addColumn<qint64>("maxBody");

    // The body given to answer() is replaced by two pieces, and the server stops after the first,
    // so the client is left waiting in the middle of the list.
    HttpScript stall = answer("0.0.0.0 a.example\n");
    stall.chunks = {"0.0.0.0 a.example\n", "0.0.0.0 b.example\n"};
    stall.stallAfter = 1;
    HttpScript silent;
    silent.silent = true;
    // Announces more than it sends, then closes.
    HttpScript lyingLength = answer("0.0.0.0 short.example\n", {{"Content-Length", "5000"}});
    // The script states a Content-Length of its own, so the server must not add the true one. The
    // body is 22 bytes, the number the row expects in the message.
    lyingLength.noLength = true;
    const HttpScript notFound = status(404, "Not Found");
    const HttpScript moved =
        status(301, "Moved Permanently", {{"Location", "https://lists.example/new.txt"}});
    // 4096 bytes are too many only for the row that lowers the limit to 1024.
    const HttpScript large = answer(QByteArray(4096, 'x'));
    const HttpScript empty = answer({});
    const HttpScript html = answer("<!DOCTYPE html><html><body>Sign in</body></html>");
    const HttpScript unasked304 = status(304, "Not Modified");

    for (const bool primed : {true, false}) {
        const char* tag = primed ? "copy kept: " : "no copy: ";
        // The row is returned as a pointer because a lambda with a deduced return type would drop
        // the reference and try to return a copy of the row; the caller dereferences it to stream
        // the columns.
        const auto row = [&](const char* name) {
            return &QTest::newRow(QByteArray(tag + QByteArray(name)).constData());
        };
        *row("404") << primed << notFound << u"Not Found"_qs << kMiB;
        *row("stall mid-body") << primed << stall << u"did not answer in time"_qs << kMiB;
        *row("silent server") << primed << silent << u"did not answer in time"_qs << kMiB;
        *row("lying length") << primed << lyingLength
                             << u"closed the connection after 22 of the 5000 bytes"_qs << kMiB;
        *row("redirect") << primed << moved << u"moved to https://lists.example/new.txt"_qs << kMiB;
        *row("too large") << primed << large << u"larger than 1024 bytes"_qs << qint64(1024);
        *row("empty body") << primed << empty << u"empty list"_qs << kMiB;
        *row("HTML page") << primed << html << u"a web page"_qs << kMiB;
        // Without a copy the request carries no validators, so a 304 refers to nothing and must
        // count as a failure.
        if (primed)
            continue; // primed, a 304 is the answer asked for
        *row("304 not asked for") << primed << unasked304 << u"no copy of the list"_qs << kMiB;
    }
}

void TestListFetch::failuresKeepTheLastGoodCopy()
{
    QFETCH(bool, primed);
    QFETCH(HttpScript, failure);
    QFETCH(QString, why);
    QFETCH(qint64, maxBody);

    FetchLimits limits;
    limits.maxBodyBytes = maxBody;
    // Short, so that the rows with a stalled or silent server end quickly.
    limits.readTimeoutMs = 300;
    ListFetcher fetcher(*m_http, *m_cache, limits);
    // The check returns the reason for refusing a body, or an empty string to accept it. The
    // reason must reach the outcome's error, where the HTML row looks for "a web page".
    fetcher.setContentCheck([](const QByteArray& body) {
        return body.startsWith("<!DOCTYPE") ? u"The server sent a web page, not a list"_qs
                                            : QString();
    });
    // Priming goes through the same limits and content check as the failure: kGood has 42 bytes,
    // under the smallest limit of 1024, and is no web page.
    if (primed)
        prime(fetcher, "/l");

    m_server->setScript("/l", failure);
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    QVERIFY(!outcome.ok());
    QVERIFY2(!outcome.error.isEmpty(), "a failure says why");
    if (!why.isEmpty())
        QVERIFY2(outcome.error.contains(why), qPrintable(outcome.error));
    if (primed) {
        QCOMPARE(outcome.state, FetchState::KeptCached);
        QCOMPARE(outcome.body, kGood);
        // The old list comes with the time it was fetched, so a caller can tell how old it is.
        QVERIFY(outcome.fetched.isValid());
    } else {
        QCOMPARE(outcome.state, FetchState::NoCopy);
        QVERIFY(outcome.body.isEmpty());
    }

    // The copy on disk is untouched, validators included.
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok());
    // Without a copy, the failed answer must not have been stored as one.
    QCOMPARE(read->has_value(), primed);
    if (primed) {
        QCOMPARE((*read)->body, kGood);
        QCOMPARE((*read)->validators.etag, kEtag);
    }
}

// The body and its description are separate files, so either can be lost or changed without the
// other. Each row breaks the pair in one way, and each must make the copy count as absent.
void TestListFetch::damagedCopyIsFetchedWhole_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("body shortened") << u"shorten"_qs;
    QTest::newRow("body deleted") << u"delete body"_qs;
    QTest::newRow("description deleted") << u"delete description"_qs;
    QTest::newRow("description of another address") << u"readdress"_qs;
}

void TestListFetch::damagedCopyIsFetchedWhole()
{
    QFETCH(QString, damage);
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    const QString body = m_cache->bodyPath(url("/l"));
    const QString description = m_cache->descriptionPath(url("/l"));
    // 5 of 42 bytes stay, so the body file exists but no longer fits its description.
    if (damage == u"shorten"_qs)
        QVERIFY(QFile::resize(body, 5));
    else if (damage == u"delete body"_qs)
        QVERIFY(QFile::remove(body));
    else if (damage == u"delete description"_qs)
        QVERIFY(QFile::remove(description));
    else {
        QFile file(description);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // The description keeps its file name but now names another address, so finding it under
        // the right name is not enough: the address inside must match too.
        text.replace("/l", "/elsewhere");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The data is flushed when `file` is destroyed at the end of this block, before the fetch
        // reads the description.
        file.write(text);
    }

    // A server that would answer 304 to any conditional request: only an unconditional one
    // gets the list back, so a damaged copy is never served.
    const QByteArray fresh = "0.0.0.0 fresh.example\n";
    m_server->setScript("/l", answer(fresh, {{"ETag", "\"v2\""}}));
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    QVERIFY(lastRequestHeader(*m_server, "If-None-Match").isEmpty());
    QVERIFY(lastRequestHeader(*m_server, "If-Modified-Since").isEmpty());
    QCOMPARE(outcome.state, FetchState::Downloaded);
    QCOMPARE(outcome.body, fresh);
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok() && read->has_value());
    QCOMPARE((*read)->body, fresh);
}

void TestListFetch::newBodyReplacesTheCopy()
{
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    // No validators this time: the old ones must not survive beside the new body.
    const QByteArray fresh = "0.0.0.0 fresh.example\n";
    m_server->setScript("/l", answer(fresh));
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    // The request was conditional, yet the server sent a full list; that answer must win over the
    // copy.
    QCOMPARE(lastRequestHeader(*m_server, "If-None-Match"), kEtag);
    QCOMPARE(outcome.state, FetchState::Downloaded);
    QCOMPARE(outcome.body, fresh);
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok() && read->has_value());
    QCOMPARE((*read)->body, fresh);
    // The old "v1" beside the new body would let a later 304 confirm the wrong list.
    QVERIFY((*read)->validators.empty());

    // The copy is now intact but has no validators, so the next fetch can only ask for the whole
    // list.
    m_server->setScript("/l", answer(kGood));
    QCOMPARE(fetcher.fetch(url("/l")).state, FetchState::Downloaded);
    QVERIFY(lastRequestHeader(*m_server, "If-None-Match").isEmpty());
}

void TestListFetch::failedStoreKeepsTheOldCopy()
{
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    // A file size limit fails the body's write (EFBIG) as a full disk would, while the small
    // description still fits.
    struct rlimit old = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would end the process by default; once it is ignored, the write that goes over the
    // limit fails with EFBIG instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, because an ordinary process can raise that again, up to the
    // hard limit.
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 4000 lines of 20 bytes make 80000 bytes, well above the limit of 16384.
    const QByteArray big = QByteArray("0.0.0.0 big.example\n").repeated(4000);
    m_server->setScript("/l", answer(big, {{"ETag", "\"v2\""}}));
    // Nothing is checked until the limit and the signal handler are back: a failing QCOMPARE
    // returns at once and would leave both in force for the tests that follow.
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    // This update still has the new list; the cache says it could not keep it.
    QCOMPARE(outcome.state, FetchState::Downloaded);
    QCOMPARE(outcome.body, big);
    // The state is a success, so the error text is the only sign that the list was not kept.
    QVERIFY2(outcome.error.contains(u"could not be cached"_qs), qPrintable(outcome.error));
    // The old copy is still there, no longer claiming the server's validators.
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok());
    QVERIFY(read->has_value());
    QCOMPARE((*read)->body, kGood);
    // The old body beside "v2" would be confirmed by the server's next 304 and stay for good;
    // without validators the next fetch asks for the whole list.
    QVERIFY((*read)->validators.empty());
}

void TestListFetch::trickleEndsAtTheDeadline()
{
    FetchLimits limits;
    limits.readTimeoutMs = 2000;
    // The deadline is shorter than the read time-out, so it alone can end the fetch below.
    limits.deadlineMs = 600;
    ListFetcher fetcher(*m_http, *m_cache, limits);
    prime(fetcher, "/l");
    // A piece every 100 ms never trips the read time-out; only the deadline ends it.
    HttpScript trickle = answer({});
    // 40 pieces at 100 ms apart take about 4 seconds, while the deadline comes after about six of
    // them.
    trickle.chunks = QList<QByteArray>(40, "0.0.0.0 slow.example\n");
    trickle.delayMs = 100;
    m_server->setScript("/l", trickle);
    QElapsedTimer clock;
    clock.start();
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    // The bound leaves room for a slow machine above the 600 ms deadline, but stays below the 4
    // seconds of the whole body.
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(outcome.state, FetchState::KeptCached);
    QCOMPARE(outcome.body, kGood);
    QVERIFY2(outcome.error.contains(u"did not end within"_qs), qPrintable(outcome.error));
}

void TestListFetch::cancelMidBodyKeepsTheCopy_data()
{
    QTest::addColumn<bool>("primed");
    QTest::newRow("copy kept") << true;
    QTest::newRow("no copy") << false;
}

void TestListFetch::cancelMidBodyKeepsTheCopy()
{
    QFETCH(bool, primed);
    ListFetcher fetcher(*m_http, *m_cache);
    if (primed)
        prime(fetcher, "/l");
    HttpScript slow = answer({});
    slow.chunks = {"0.0.0.0 part.example\n", "0.0.0.0 rest.example\n"};
    slow.delayMs = 200;
    m_server->setScript("/l", slow);
    // fetch() does not return until it is done, so the cancel has to come from a timer that runs
    // while it waits. It is set when the first piece is sent and fires 50 ms later, inside the 200
    // ms pause before the second, so part of the body is already on its way.
    m_server->onPieceSent = [this](int piece) {
        if (piece == 0)
            QTimer::singleShot(50, m_http.get(), [this] { m_http->disconnect(); });
    };
    const FetchOutcome outcome = fetcher.fetch(url("/l"));
    // The callback would otherwise cancel any later fetch from this server as well.
    m_server->onPieceSent = {};
    QVERIFY(outcome.cancelled);
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.state, primed ? FetchState::KeptCached : FetchState::NoCopy);
    // The piece that did arrive must not show up as the body, with or without a copy.
    QCOMPARE(outcome.body, primed ? kGood : QByteArray());
    const auto read = m_cache->read(url("/l"));
    QVERIFY(read.ok());
    QCOMPARE(read->has_value(), primed);
    if (primed)
        QCOMPARE((*read)->body, kGood);
}

void TestListFetch::refusesAddressesOffTheWeb()
{
    ListFetcher fetcher(*m_http, *m_cache);
    // Two schemes other than HTTP, a bare path without a scheme, and a web scheme without a host.
    for (const QString& address : {u"file:///etc/shadow"_qs, u"ftp://lists.example/l.txt"_qs,
                                   u"/etc/hosts"_qs, u"https://"_qs}) {
        const FetchOutcome outcome = fetcher.fetch(QUrl(address));
        QCOMPARE(outcome.state, FetchState::NoCopy);
        QVERIFY2(outcome.error.startsWith(u"Not a web address"_qs), qPrintable(outcome.error));
    }
    // The refusal comes before any connection is made to this server.
    QVERIFY(m_server->requests().isEmpty());
}

void TestListFetch::httpsToAPlainServerSaysWriteHttp()
{
    // A plain HTTP server answers the TLS greeting with an HTTP error: the handshake fails
    // with "wrong version number", which tells the person nothing.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One signal may stand for several waiting connections, so the queue is emptied. The reply
        // goes out without reading the greeting, and disconnectFromHost() still sends what was
        // written before it closes.
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    ListFetcher fetcher(*m_http, *m_cache);
    // The server lives in this thread, so it can answer only because events are handled while
    // fetch() waits. The port is the free one that listen() picked.
    const FetchOutcome outcome = fetcher.fetch(
        QUrl(u"https://127.0.0.1:"_qs + QString::number(plain.serverPort()) + u"/l.txt"_qs));
    QCOMPARE(outcome.state, FetchState::NoCopy);
    // Only the start and the end of the message are compared; the part in brackets between them is
    // left open.
    QVERIFY2(outcome.error.startsWith(u"The server 127.0.0.1 does not speak HTTPS ("_qs),
             qPrintable(outcome.error));
    QVERIFY2(
        outcome.error.endsWith(
            u"): if it serves the list over plain HTTP, write its address out with http://"_qs),
        qPrintable(outcome.error));
}

// reuseBody() gives the cache a byte array whose memory a later read may fill again. The danger is
// old bytes showing through, so the reads go from long to short and back to long.
void TestListFetch::reusedBodyHoldsOnlyTheNewCopy()
{
    // Copies longer and shorter than the body handed back, read one after the other.
    const QUrl longer(u"http://example.com/longer.txt"_qs);
    const QUrl shorter(u"http://example.com/shorter.txt"_qs);
    // 4000 lines of 25 bytes make 100000 bytes, against 26 for the short list.
    const QByteArray longBody = QByteArray("0.0.0.0 long.example.com\n").repeated(4000);
    const QByteArray shortBody("0.0.0.0 short.example.com\n");
    const QDateTime when = QDateTime::currentDateTimeUtc();
    QVERIFY(m_cache->store(longer, {longBody, {}, when}).ok());
    QVERIFY(m_cache->store(shorter, {shortBody, {}, when}).ok());

    // A failed read or an absent copy becomes "(none)", which equals neither list, so the
    // comparison fails instead of an empty result being dereferenced.
    auto bodyOf = [&](const QUrl& address) {
        const Result<std::optional<CachedList>> read = m_cache->read(address);
        return read.ok() && *read ? (*read)->body : QByteArray("(none)");
    };
    QByteArray first = bodyOf(longer);
    QCOMPARE(first, longBody);
    // The move gives the array away, so `first` must not be used after this line.
    m_cache->reuseBody(std::move(first));
    QByteArray second = bodyOf(shorter);
    // If the length were not reset, the 26 new bytes would be followed by the rest of the long
    // list.
    QCOMPARE(second, shortBody);
    m_cache->reuseBody(std::move(second));
    QCOMPARE(bodyOf(longer), longBody);

    // A body someone still holds is never read into: it keeps its bytes.
    const QByteArray held = bodyOf(longer);
    // `held` is passed as a copy, but QByteArray copies share their bytes until one is changed.
    // The cache must notice the second holder and not write into them.
    m_cache->reuseBody(held);
    QCOMPARE(bodyOf(shorter), shortBody);
    QCOMPARE(held, longBody);
}

void TestListFetch::removeForgetsTheCopy()
{
    ListFetcher fetcher(*m_http, *m_cache);
    prime(fetcher, "/l");
    QVERIFY(m_cache->remove(url("/l")).ok());
    QVERIFY(!QFile::exists(m_cache->bodyPath(url("/l"))));
    QVERIFY(!QFile::exists(m_cache->descriptionPath(url("/l"))));
    // Removing a copy that is already gone counts as success, so callers need not check first.
    QVERIFY(m_cache->remove(url("/l")).ok());
}

void TestListFetch::limitsComeFromSettings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("deadlineMs");
    // With no settings the limits are 256 MiB and 300 seconds, the latter held in milliseconds.
    QTest::newRow("defaults") << QString() << (qint64(256) << 20) << 300000;
    // 8 MiB becomes 8388608 bytes and 20 seconds become 20000 ms.
    QTest::newRow("set") << u"[Limits]\nDownloadMaxMiB=8\nDownloadSeconds=20\n"_qs
                         << (qint64(8) << 20) << 20000;
    // Text that is no number and a negative number both give the default, not zero, which would
    // leave no room for a download.
    QTest::newRow("nonsense") << u"[Limits]\nDownloadMaxMiB=lots\nDownloadSeconds=-5\n"_qs
                              << (qint64(256) << 20) << 300000;
    // Numbers that are too large are lowered to a ceiling and do not fall back to the default:
    // 999999 seconds become 86400, which is one day, and the size stops at 2 to the power of 50
    // bytes.
    QTest::newRow("capped") << u"[Limits]\nDownloadMaxMiB=99999999999\nDownloadSeconds=999999\n"_qs
                            << (qint64(1) << 50) << 86400000;
}

void TestListFetch::limitsComeFromSettings()
{
    QFETCH(QString, ini);
    QFETCH(qint64, maxBytes);
    QFETCH(int, deadlineMs);
    const FetchLimits limits = fetchLimitsFromSettings(IniFile::parse(ini));
    QCOMPARE(limits.maxBodyBytes, maxBytes);
    QCOMPARE(limits.deadlineMs, deadlineMs);
}

void TestListFetch::defaultDirectoryFollowsXdgCacheHome()
{
    const QByteArray old = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", m_dir->path().toUtf8());
    const QString directory = ListCache::defaultDirectory();
    // The old value is written back before the comparison, because a failing QCOMPARE returns at
    // once and would leave the variable pointing at a temporary directory.
    qputenv("XDG_CACHE_HOME", old);
    QCOMPARE(directory, m_dir->path() + u"/trellowind/lists"_qs);
}

QTEST_GUILESS_MAIN(TestListFetch)
#include "test_list_fetch.moc"
