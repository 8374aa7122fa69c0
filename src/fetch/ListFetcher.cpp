#include "fetch/ListFetcher.h"

#include "common/IniFile.h"

#include <algorithm>
#include <QBuffer>

namespace trellowind {

namespace {

constexpr qint64 kDefaultMaxMiB = 256;
constexpr qint64 kMaxMiBCap = qint64(1) << 30;
constexpr qint64 kDefaultSeconds = 300;
constexpr qint64 kSecondsCap = 86400;

// An https:// address whose server answers in plain HTTP fails in the TLS handshake with
// OpenSSL's "wrong version number": say what that means, since an address typed without a
// scheme is stored with https://.
QString plainHttpHint(const QUrl& address, const QString& error)
{
    if (address.scheme().compare(u"https"_qs, Qt::CaseInsensitive) != 0 ||
        !(error.contains(u"wrong version number"_qs, Qt::CaseInsensitive) ||
          error.contains(u"http request"_qs, Qt::CaseInsensitive)))
        return error;
    return u"The server "_qs + address.host() + u" does not speak HTTPS (" + error +
           u"): if it serves the list over plain HTTP, write its address out with http://"_qs;
}

} // namespace

FetchLimits fetchLimitsFromSettings(const IniFile& settings)
{
    FetchLimits limits;
    bool ok = false;
    const qint64 maxMiB = settings.value(u"Limits"_qs, u"DownloadMaxMiB"_qs, {}).toLongLong(&ok);
    limits.maxBodyBytes = std::min(ok && maxMiB > 0 ? maxMiB : kDefaultMaxMiB, kMaxMiBCap) << 20;
    const qint64 seconds = settings.value(u"Limits"_qs, u"DownloadSeconds"_qs, {}).toLongLong(&ok);
    limits.deadlineMs =
        int(std::min(ok && seconds > 0 ? seconds : kDefaultSeconds, kSecondsCap) * 1000);
    return limits;
}

ListFetcher::ListFetcher(HttpClient& http, ListCache& cache, FetchLimits limits)
    : m_http(http), m_cache(cache), m_limits(limits)
{}

FetchOutcome ListFetcher::failed(QString why, std::optional<CachedList> cached) const
{
    FetchOutcome outcome;
    outcome.error = std::move(why);
    if (cached) {
        outcome.state = FetchState::KeptCached;
        outcome.body = std::move(cached->body);
        outcome.fetched = cached->fetched;
        outcome.validators = cached->validators;
        outcome.bytes = outcome.body.size();
    }
    return outcome;
}

namespace {

// The weak comparison of two entity tags; a 304 without one vouches for the copy asked about.
bool sameVersion(const QByteArray& answered, const QByteArray& held)
{
    const auto opaque = [](const QByteArray& tag) {
        return tag.startsWith("W/") ? tag.mid(2) : tag;
    };
    return answered.isEmpty() || held.isEmpty() || opaque(answered) == opaque(held);
}

} // namespace

FetchOutcome ListFetcher::fetch(const QUrl& address, const HttpClient::Progress& progress)
{
    // A damaged or unreadable copy is no copy: the list is fetched whole.
    std::optional<CachedList> cached;
    QString cacheProblem;
    const bool lazy = !m_bodyOnNotModified;
    if (auto read = m_cache.read(address, lazy ? CopyPart::Description : CopyPart::Whole);
        read.ok())
        cached = std::move(*read);
    else
        cacheProblem = read.error().message;
    // The copy with its body, for an answer that falls back on it.
    const auto whole = [&]() -> std::optional<CachedList> {
        if (!cached || !lazy)
            return std::move(cached);
        Result<std::optional<CachedList>> read = m_cache.read(address);
        return read.ok() ? std::move(*read) : std::nullopt;
    };

    // Only the web: an address of another scheme would have a service running as root read
    // local files into the hosts file.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"https"_qs && scheme != u"http"_qs) ||
        address.host().isEmpty())
        return failed(u"Not a web address: %1"_qs.arg(address.toDisplayString()), whole());

    m_http.setMaxBodyBytes(m_limits.maxBodyBytes);
    m_http.setDeadline(m_limits.deadlineMs);
    m_http.setReadTimeout(m_limits.readTimeoutMs);

    QByteArray body;
    QBuffer sink(&body);
    sink.open(QIODevice::WriteOnly);
    const HttpClient::Validators held = cached ? cached->validators : HttpClient::Validators{};
    HttpClient::GetResult got = m_http.getIfChanged(address, sink, held, progress);
    if (got.ok && got.notModified && !sameVersion(got.validators.etag, held.etag)) {
        // A 304 naming another version does not vouch for the copy: the list is fetched whole.
        got = m_http.getIfChanged(address, sink, {}, progress);
    }
    sink.close();

    if (got.cancelled) {
        FetchOutcome outcome = failed(u"Cancelled"_qs, whole());
        outcome.cancelled = true;
        return outcome;
    }
    if (got.ok && got.notModified) {
        FetchOutcome outcome;
        outcome.state = FetchState::NotModified;
        outcome.body = std::move(cached->body);
        outcome.fetched = cached->fetched;
        outcome.validators = cached->validators;
        outcome.bytes = cached->bytes;
        return outcome;
    }
    if (!got.ok) {
        if (got.status == 304) // not asked for: no copy here to be current
            return failed(u"The server answered \"not modified\", but no copy of the list "
                          "is kept here"_qs +
                              (cacheProblem.isEmpty() ? QString() : u" ("_qs + cacheProblem + u')'),
                          whole());
        if (got.status >= 300 && got.status < 400 && !got.location.isEmpty())
            return failed(u"The list has moved to %1: change its address"_qs.arg(
                              QString::fromLatin1(got.location)),
                          whole());
        return failed(plainHttpHint(address, got.error), whole());
    }
    if (body.isEmpty())
        return failed(u"The server sent an empty list"_qs, whole());
    if (m_check) {
        if (const QString why = m_check(body); !why.isEmpty())
            return failed(why, whole());
    }

    CachedList fresh{body, got.validators, QDateTime::currentDateTimeUtc()};
    FetchOutcome outcome;
    outcome.state = FetchState::Downloaded;
    outcome.fetched = fresh.fetched;
    outcome.validators = fresh.validators;
    outcome.bytes = body.size();
    // The list is good whether or not it can be kept: this update uses it all the same.
    if (const Status stored = m_cache.store(address, fresh); !stored)
        outcome.error = u"The list could not be cached: "_qs + stored.error().message;
    outcome.body = std::move(body);
    return outcome;
}

} // namespace trellowind
