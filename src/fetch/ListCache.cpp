#include "fetch/ListCache.h"

#include "common/IniFile.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "io/SettingsFile.h"
#include "lists/LargePages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

namespace trellowind {

namespace {

const QString kSection = u"List"_qs;

QString addressText(const QUrl& address)
{
    return QString::fromUtf8(address.toEncoded());
}

} // namespace

ListCache::ListCache(QString directory) : m_directory(std::move(directory)) {}

QString ListCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           u"/trellowind/lists"_qs;
}

QString ListCache::key(const QUrl& address) const
{
    return QString::fromLatin1(
        QCryptographicHash::hash(address.toEncoded(), QCryptographicHash::Sha256).toHex().left(32));
}

QString ListCache::bodyPath(const QUrl& address) const
{
    return m_directory + u'/' + key(address) + u".list"_qs;
}

QString ListCache::descriptionPath(const QUrl& address) const
{
    return m_directory + u'/' + key(address) + u".ini"_qs;
}

Status ListCache::ensureDirectory() const
{
    if (m_directory.isEmpty())
        return makeError(u"No cache directory for the lists"_qs);
    if (!QDir().mkpath(m_directory))
        return makeError(u"Cannot create the cache directory %1"_qs.arg(m_directory));
    return {};
}

Result<std::optional<CachedList>> ListCache::read(const QUrl& address, CopyPart part) const
{
    auto description = loadIniFile(descriptionPath(address));
    if (!description)
        return description.error();
    const IniFile& ini = *description;
    // Another address whose key collides, or a description from before a store finished.
    if (ini.value(kSection, u"Address"_qs, {}) != addressText(address))
        return std::optional<CachedList>{};
    bool sized = false;
    const qint64 size = ini.value(kSection, u"Bytes"_qs, {}).toLongLong(&sized);
    if (!sized)
        return std::optional<CachedList>{};

    CachedList copy;
    copy.bytes = size;
    copy.validators.etag = ini.value(kSection, u"ETag"_qs, {}).toLatin1();
    copy.validators.lastModified = ini.value(kSection, u"LastModified"_qs, {}).toLatin1();
    copy.fetched = QDateTime::fromString(ini.value(kSection, u"Fetched"_qs, {}), Qt::ISODate);
    if (part == CopyPart::Description && size > 0 && QFileInfo(bodyPath(address)).size() == size)
        return std::optional<CachedList>{std::move(copy)};
    // Read straight into the body: a copy of tens of megabytes is read once, not also
    // cleared and copied. Anything amiss is left to the reading below, which says what.
    QFile file(bodyPath(address));
    if (file.open(QIODevice::ReadOnly) && file.size() == size) {
        QByteArray body = std::exchange(m_spareBody, QByteArray());
        if (body.isDetached() && body.capacity() >= size) {
            body.resize(qsizetype(size));
        } else {
            // A little room to spare, so that a list a little longer fits next time.
            body = QByteArray();
            body.reserve(qsizetype(size + size / 64 + 4096));
            adviseLargePages(body.data(), std::size_t(body.capacity())); // before a touch
            body.resize(qsizetype(size));
        }
        if (file.read(body.data(), size) == size && file.atEnd())
            copy.body = std::move(body);
    }
    file.close();
    if (copy.body.size() != size || size == 0) {
        std::string bytes;
        ReadError error;
        if (!readWholeFile(bodyPath(address), bytes, &error)) {
            if (error.notFound)
                return std::optional<CachedList>{};
            return makeError(
                u"Cannot read the cached copy %1: %2"_qs.arg(error.path, error.reason));
        }
        if (qint64(bytes.size()) != size)
            return std::optional<CachedList>{};
        copy.body = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    return std::optional<CachedList>{std::move(copy)};
}

Status ListCache::store(const QUrl& address, const CachedList& copy)
{
    TW_TRY(ensureDirectory());
    IniFile description;
    description.setValue(kSection, u"Address"_qs, addressText(address));
    // The old body stays described, without its validators, until the new one is in place:
    // should its write fail (a full disk), the old copy is still the last good one.
    if (auto old = loadIniFile(descriptionPath(address));
        old.ok() && old->value(kSection, u"Address"_qs, {}) == addressText(address)) {
        for (const QString& key : {u"Bytes"_qs, u"Fetched"_qs}) {
            if (const auto value = old->value(kSection, key))
                description.setValue(kSection, key, *value);
        }
    }
    TW_TRY(saveIniFile(description, descriptionPath(address)));
    TW_TRY(writeFileSafely(bodyPath(address),
                           std::string_view(copy.body.constData(), size_t(copy.body.size()))));
    description.setValue(kSection, u"Bytes"_qs, QString::number(copy.body.size()));
    // Header values are Latin-1 on the wire; one with a line break could not be kept in an
    // INI line and is dropped, which only costs a full download next time.
    const auto keep = [&](const QString& key, const QByteArray& value) {
        if (!value.isEmpty() && !value.contains('\n') && !value.contains('\r'))
            description.setValue(kSection, key, QString::fromLatin1(value));
    };
    keep(u"ETag"_qs, copy.validators.etag);
    keep(u"LastModified"_qs, copy.validators.lastModified);
    description.setValue(kSection, u"Fetched"_qs, copy.fetched.toUTC().toString(Qt::ISODateWithMs));
    return saveIniFile(description, descriptionPath(address));
}

Status ListCache::remove(const QUrl& address)
{
    // The description first: a body without one is never read.
    for (const QString& path : {descriptionPath(address), bodyPath(address)}) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return makeError(u"Cannot remove %1: %2"_qs.arg(path, file.errorString()));
    }
    return {};
}

} // namespace trellowind
