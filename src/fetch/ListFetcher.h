#pragma once

#include "download/HttpClient.h"
#include "fetch/ListCache.h"

#include <functional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace trellowind {

class IniFile;

// The bounds of one list's download: the same `[Limits]` as the downloads of the Download
// page (DownloadMaxMiB, DownloadSeconds), with the same defaults and caps.
struct FetchLimits
{
    qint64 maxBodyBytes = qint64(256) << 20;
    int deadlineMs = 300 * 1000;
    int readTimeoutMs = 6000;
};
FetchLimits fetchLimitsFromSettings(const IniFile& settings);

enum class FetchState
{
    Downloaded,  // a new copy, now the cached one
    NotModified, // the server answered 304: the cached copy is current
    KeptCached,  // the fetch failed; `body` is the last good copy
    NoCopy       // the fetch failed and no copy is cached: nothing to use
};

struct FetchOutcome
{
    FetchState state = FetchState::NoCopy;
    // The list to use (compressed as it came): the new copy or the last good one.
    QByteArray body;
    QDateTime fetched;                 // when `body` was downloaded; invalid when there is none
    HttpClient::Validators validators; // those `body` was served with
    qint64 bytes = 0;                  // the size of `body`, or of the copy a 304 left unread
    QString error;                     // why the fetch failed, when it did
    bool cancelled = false;

    bool ok() const { return state == FetchState::Downloaded || state == FetchState::NotModified; }
    bool hasCopy() const { return state != FetchState::NoCopy; }
};

// Fetches subscribed lists politely: a list with a cached copy is asked for with its
// validators, a 304 is answered from the cache, a new body replaces the copy only once it
// arrived whole and passed the content check, and a failure of any kind keeps the last good
// copy and says why.
class ListFetcher
{
public:
    // The content check says why a body that arrived whole cannot be a list (HTML, binary),
    // empty when it can. A body that fails it is not cached. Empty bodies always fail.
    using ContentCheck = std::function<QString(const QByteArray& body)>;

    ListFetcher(HttpClient& http, ListCache& cache, FetchLimits limits = {});
    void setContentCheck(ContentCheck check) { m_check = std::move(check); }
    // Off: a 304 leaves the copy's body unread (`body` empty, `bytes` its size), for a caller
    // that may not need it; any other answer still comes with the body it uses.
    void setBodyOnNotModified(bool wanted) { m_bodyOnNotModified = wanted; }

    FetchOutcome fetch(const QUrl& address, const HttpClient::Progress& progress = {});

private:
    FetchOutcome failed(QString why, std::optional<CachedList> cached) const;

    HttpClient& m_http;
    ListCache& m_cache;
    FetchLimits m_limits;
    ContentCheck m_check;
    bool m_bodyOnNotModified = true;
};

} // namespace trellowind
