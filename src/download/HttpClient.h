#pragma once

#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QIODevice;
class QNetworkReply;

namespace trellowind {

// The one HTTP client of the program, with the request values every list server sees:
// User-Agent "Trellowind", Accept "text/html, */*", a Referer, cookies kept for the run,
// redirects not followed. Each call waits in a nested event loop, so the window goes on
// while it runs and a cancel can arrive from a click.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    // Cookies are kept by the manager's own jar, in memory, for the run.
    explicit HttpClient(QObject* parent = nullptr) : QObject(parent) {}

    void setReferer(const QByteArray& referer) { m_referer = referer; }
    // Time without a byte from the server, once the request is out, before the call fails.
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }
    int readTimeout() const { return m_readTimeoutMs; }
    // Time to connect and send the request.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // Time for the whole request, however steadily the server sends: a server that trickles a
    // byte now and then never trips the read time-out.
    void setDeadline(int ms) { m_deadlineMs = ms; }
    // The largest body a GET takes; a larger one (announced or arriving) fails the call.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    bool busy() const { return !m_reply.isNull(); }

    struct Progress
    {
        std::function<void(qint64 expected)> begin; // 0 when the length is not announced
        std::function<void(qint64 received)> work;
        std::function<void()> end;
    };
    // What identifies one version of a resource, as the server gave it (ETag, Last-Modified),
    // kept verbatim so that it goes back exactly as it came.
    struct Validators
    {
        QByteArray etag;
        QByteArray lastModified;
        bool empty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    };
    struct GetResult
    {
        bool ok = false;
        bool sinkFailed = false; // the file could not take the body: not the server's fault
        // Closed by disconnect(): a failure, or, once the body had begun, ok with a part only.
        bool cancelled = false;
        // A conditional GET that the server answered 304: ok, with no body.
        bool notModified = false;
        int status = 0; // the HTTP status, 0 when none arrived
        QString error;
        qint64 received = 0;
        Validators validators; // of the body received, or those a 304 named
        QByteArray location;   // the Location header of a redirect, verbatim
    };
    // GET `url`, writing the body into `sink` block by block as it arrives. A cancel once
    // the body has begun ends the call normally with what has arrived; before that it is a
    // failure, as is any status outside 200-299, a redirect included.
    GetResult get(const QUrl& url, QIODevice& sink, const Progress& progress = {});
    // The same, sent with If-None-Match / If-Modified-Since from `held`: a 304 is then a
    // success with notModified set and nothing written to `sink`. Empty validators make it a
    // plain GET.
    GetResult getIfChanged(const QUrl& url, QIODevice& sink, const Validators& held,
                           const Progress& progress = {});

    struct HeadResult
    {
        bool ok = false;
        QString error;
        QDateTime lastModified; // local time; invalid when the answer has none
    };
    HeadResult head(const QUrl& url);

    // Closes the running request at once (Cancel Download).
    void disconnect();

private:
    QNetworkReply* start(const QUrl& url, bool headOnly, const Validators& held = {});
    // Waits for `reply`, failing it after the time-outs; true when it finished by itself.
    void wait(QNetworkReply* reply, const std::function<void()>& onBlock);
    QString failure(QNetworkReply* reply) const;

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_referer;
    int m_readTimeoutMs = 6000;
    int m_connectTimeoutMs = 120000;
    int m_deadlineMs = 300000;
    qint64 m_maxBodyBytes = qint64(256) << 20;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_deadlinePassed = false;
    bool m_tooLarge = false;
};

} // namespace trellowind
