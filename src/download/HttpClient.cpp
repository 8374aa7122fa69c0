/*
 * Runs one GET or HEAD at a time and makes it look synchronous. start() builds the request and
 * clears the outcome flags, wait() turns a nested event loop until the reply finishes, and the
 * caller then judges the flags, the reply and its own counters. The timers, the size cap and
 * disconnect() all end a transfer by aborting the reply, so the flag raised beside the abort is
 * what tells the causes apart. m_reply and the flags are shared by all calls, so a second request
 * must not start while one is waiting.
 */
#include "download/HttpClient.h"

#include "download/HttpDate.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace trellowind {

namespace {

// With no HTTP answer the attribute is an invalid variant and toInt() gives 0, which successful()
// then rejects.
int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool successful(QNetworkReply* reply)
{
    const int status = statusOf(reply);
    return status >= 200 && status < 300;
}

} // namespace

QNetworkReply* HttpClient::start(const QUrl& url, bool headOnly, const Validators& held)
{
    QNetworkRequest request(url);
    if (!held.etag.isEmpty())
        request.setRawHeader("If-None-Match", held.etag);
    if (!held.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", held.lastModified);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Trellowind"));
    request.setRawHeader("Accept", "text/html, */*");
    if (!m_referer.isEmpty())
        request.setRawHeader("Referer", m_referer);
    // A redirect is an answer like any other: not followed, and not a success.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Asks for a fresh answer past any local cache and makes caches on the way revalidate theirs.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // The flags belong to one request; one left over from the previous call would make failure()
    // name the wrong cause.
    m_cancelled = false;
    m_timedOut = false;
    m_deadlinePassed = false;
    m_tooLarge = false;
    return headOnly ? m_manager.head(request) : m_manager.get(request);
}

void HttpClient::wait(QNetworkReply* reply, const std::function<void()>& onBlock)
{
    // From here until the loop ends, disconnect() can reach the reply and busy() is true.
    m_reply = reply;
    QEventLoop loop;
    // Qt's own time-out and an abort look the same in the reply; the flags tell them apart.
    const auto abortWhenDue = [reply](QTimer& due, bool& flag) {
        due.setSingleShot(true);
        // A coarse timer may fire 5 % early: a server is given its whole time.
        due.setTimerType(Qt::PreciseTimer);
        // abort() makes the reply finish, which quits the loop below; wait() then returns by the
        // same path as for a normal end.
        connect(&due, &QTimer::timeout, reply, [reply, &flag] {
            flag = true;
            reply->abort();
        });
    };
    QTimer timer;
    abortWhenDue(timer, m_timedOut);
    // One timer serves two limits: it starts with the connect time, and the signals below restart
    // it with the read time. The deadline is never restarted. With the defaults, a server sending
    // a byte every 5 s stays within the 6 s read time but is still cut off at 300 s.
    timer.start(m_connectTimeoutMs);
    QTimer deadline;
    abortWhenDue(deadline, m_deadlinePassed);
    deadline.start(m_deadlineMs);
    // Once the request is out, the server has the read time-out for every answer and block.
    connect(reply, &QNetworkReply::requestSent, &timer,
            [this, &timer] { timer.start(m_readTimeoutMs); });
    connect(reply, &QNetworkReply::metaDataChanged, &timer,
            [this, &timer] { timer.start(m_readTimeoutMs); });
    connect(reply, &QNetworkReply::readyRead, &timer, [this, &timer, onBlock] {
        timer.start(m_readTimeoutMs);
        if (onBlock)
            onBlock();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished() again, so entering the loop then
    // would wait for a quit that never comes.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    deadline.stop();
    m_reply = nullptr;
}

// The flags are asked first because an abort also leaves an error in the reply, whose text would
// hide the real cause. The last line serves answers that Qt does not count as errors, such as an
// unfollowed 302.
QString HttpClient::failure(QNetworkReply* reply) const
{
    if (m_timedOut)
        return u"The server did not answer in time"_qs;
    if (m_deadlinePassed)
        return u"The transfer did not end within %1 seconds"_qs.arg(m_deadlineMs / 1000);
    if (m_tooLarge)
        return u"The download is larger than %1 bytes"_qs.arg(m_maxBodyBytes);
    if (m_cancelled)
        return u"Cancelled"_qs;
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = statusOf(reply);
    return u"The server answered with status "_qs + QString::number(status);
}

HttpClient::GetResult HttpClient::get(const QUrl& url, QIODevice& sink, const Progress& progress)
{
    return getIfChanged(url, sink, {}, progress);
}

HttpClient::GetResult HttpClient::getIfChanged(const QUrl& url, QIODevice& sink,
                                               const Validators& held, const Progress& progress)
{
    GetResult result;
    QNetworkReply* reply = start(url, false, held);
    bool begun = false;
    bool writeFailed = false;
    // Called on new headers and again before each block, but takes effect once. Outside 200-299
    // begun stays false, so the body of an error page never reaches the sink. A missing length
    // reads as 0 and passes this check, which is why the block handler counts as well.
    const auto beginBody = [&] {
        if (begun || !successful(reply))
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > m_maxBodyBytes) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        begun = true;
        if (progress.begin)
            progress.begin(announced);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, beginBody);
    wait(reply, [&] {
        beginBody();
        if (!begun || writeFailed)
            return;
        const QByteArray block = reply->readAll();
        // Checked before writing, so the sink never holds more than the cap: with a cap of 100 and
        // 90 received, a block of 20 aborts the call and the sink stays at 90.
        if (result.received + block.size() > m_maxBodyBytes) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        if (sink.write(block) != block.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        result.received += block.size();
        if (progress.work)
            progress.work(result.received);
    });
    // Takes what is still buffered when the loop ends, under the same cap as the blocks before it.
    if (begun && reply->bytesAvailable() > 0 && !writeFailed && !m_tooLarge) {
        const QByteArray rest = reply->readAll();
        if (result.received + rest.size() > m_maxBodyBytes) {
            m_tooLarge = true;
        } else {
            writeFailed = sink.write(rest) != rest.size();
            result.received += rest.size();
        }
    }
    // Runs even if begin was never called, for example after a 404, so a caller's end handler must
    // cope with that.
    if (progress.end)
        progress.end();
    result.status = statusOf(reply);
    result.location = reply->rawHeader("Location");
    result.cancelled = m_cancelled;
    const bool interrupted = m_cancelled || m_timedOut || m_deadlinePassed || m_tooLarge ||
                             reply->error() != QNetworkReply::NoError;
    // A failed write comes first because its own abort() also sets the reply's error, and would
    // otherwise be reported as a network failure.
    if (writeFailed) {
        result.sinkFailed = true;
        result.error = u"Cannot write the download: "_qs + sink.errorString();
    } else if (m_cancelled && begun && result.received > 0)
        result.ok = true; // closed between two blocks: what arrived is returned
    else if (!interrupted && !held.empty() && result.status == 304) {
        // Accepted only if validators were sent; a 304 to a plain GET falls through to the failure
        // branch.
        result.ok = true;
        result.notModified = true;
    } else if (interrupted || !successful(reply)) {
        result.error = failure(reply);
        // Qt says only "Connection closed": a body cut short is the server's fault, not the line's.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!m_cancelled && !m_timedOut && !m_deadlinePassed && !m_tooLarge &&
            reply->error() == QNetworkReply::RemoteHostClosedError && announced > result.received)
            result.error =
                u"The server closed the connection after %1 of the %2 bytes it announced"_qs
                    .arg(result.received)
                    .arg(announced);
    } else
        result.ok = true;
    // A 304's validators say which version it vouches for.
    if (result.ok) {
        result.validators.etag = reply->rawHeader("ETag");
        result.validators.lastModified = reply->rawHeader("Last-Modified");
    }
    reply->deleteLater();
    return result;
}

HttpClient::HeadResult HttpClient::head(const QUrl& url)
{
    HeadResult result;
    QNetworkReply* reply = start(url, true);
    wait(reply, {});
    // Both tests are needed: a redirect leaves the reply without an error, yet its status is not a
    // success.
    if (m_cancelled || m_timedOut || m_deadlinePassed || reply->error() != QNetworkReply::NoError ||
        !successful(reply)) {
        result.error = failure(reply);
    } else {
        result.ok = true;
        // A missing or unreadable date does not fail the call; lastModified just stays invalid.
        const QDateTime modified = parseHttpDate(reply->rawHeader("Last-Modified"));
        if (modified.isValid())
            result.lastModified = modified.toLocalTime();
    }
    reply->deleteLater();
    return result;
}

// Meant to be called from an event handled inside wait()'s loop; the blocked get() or head()
// returns once the abort has finished the reply. Does nothing when no request is running.
void HttpClient::disconnect()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_cancelled = true;
        reply->abort();
    }
}

} // namespace trellowind
