#pragma once

#include "common/Result.h"
#include "download/HttpClient.h"

#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace trellowind {

// One list's last good copy, as it was downloaded (still compressed, when it came so).
struct CachedList
{
    QByteArray body; // empty when read without it
    HttpClient::Validators validators;
    QDateTime fetched; // UTC, when the body was downloaded
    qint64 bytes = 0;  // the body's size, as described (set by read())
};

// What read() reads of a copy.
enum class CopyPart
{
    Whole,
    // The description only, the body's size checked against it: for a caller that may
    // never need the body.
    Description,
};

// The last good copy of each subscribed list, one pair of files per address: `KEY.list`, the
// body byte for byte, and `KEY.ini`, its address, validators, size and download time. KEY is
// the first 32 hex digits of the SHA-256 of the address, so a list renamed keeps its copy and
// an address changed never meets the validators of another.
//
// Every write goes through the safe writer. A store first writes the old description without
// its validators, then the body, then the new description: whatever point a crash or a full
// disk stops it at, no validator is ever paired with a body it does not describe, so a 304
// cannot serve the wrong copy, and a failed body write leaves the old copy readable.
class ListCache
{
public:
    // `directory` is created on the first store.
    explicit ListCache(QString directory);

    // $XDG_CACHE_HOME/trellowind/lists, or ~/.cache/trellowind/lists. A service without a
    // home directory sets XDG_CACHE_HOME (the systemd unit does), or the caller passes its
    // own directory to the constructor.
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }
    QString bodyPath(const QUrl& address) const;
    QString descriptionPath(const QUrl& address) const;

    // The copy of `address`; nullopt when there is none, or when what is there does not match
    // its description (removed or changed by hand): a copy that cannot be trusted is no copy.
    // An error only when the files are there and cannot be read.
    Result<std::optional<CachedList>> read(const QUrl& address,
                                           CopyPart part = CopyPart::Whole) const;
    Status store(const QUrl& address, const CachedList& copy);
    // A body read before and done with: the next read() of a body that fits reads into its
    // memory instead of new memory, which the kernel would have to clear and map page by page
    // (an update reads list after list of about the same size). An empty one lets it go.
    void reuseBody(QByteArray body) const { m_spareBody = std::move(body); }
    // Forgets the copy of `address` (a list removed); no copy is not an error.
    Status remove(const QUrl& address);

private:
    QString key(const QUrl& address) const;
    Status ensureDirectory() const;

    QString m_directory;
    mutable QByteArray m_spareBody; // see reuseBody(); not part of what the cache holds
};

} // namespace trellowind
