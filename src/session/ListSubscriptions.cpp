#include "session/ListSubscriptions.h"

#include "common/IniFile.h"
#include "common/TextDecoding.h"
#include "download/HttpClient.h"
#include "fetch/ListCache.h"
#include "fetch/ListFetcher.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "io/SettingsFile.h"
#include "lists/ListContent.h"
#include "lists/ManagedBlock.h"
#include "lists/NameSet.h"
#include "lists/Whitelist.h"
#include "session/AppFiles.h"
#include "session/BlocklistTransfer.h"
#include "session/ControlStates.h"
#include "session/Prompts.h"
#include "session/TableDocument.h"

#include <algorithm>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

namespace trellowind {

namespace {

// Part of every block stamp's digest: a change to how lists are read or the block is built
// must change it, so that no block built the old way counts as current.
// 2: adblock lists told by their header or any "||name^" rule, their exceptions applied,
// names without a dot skipped.
constexpr QByteArrayView kStampInputsVersion("trellowind-block-2\n");

} // namespace

bool UpdateReport::anyFailed() const
{
    for (const ListOutcome& list : lists) {
        if (list.failed)
            return true;
    }
    return false;
}

ListSubscriptions::ListSubscriptions(TableDocument& document, BlocklistTransfer& transfer,
                                     Platform& platform, Shell& shell, Prompts& prompts,
                                     ControlStates& controls, const AppFiles& files)
    : m_document(document), m_transfer(transfer), m_platform(platform), m_shell(shell),
      m_prompts(prompts), m_controls(controls), m_files(files)
{}

ListSubscriptions::~ListSubscriptions() = default;

HttpClient& ListSubscriptions::httpClient()
{
    if (!m_http) {
        m_http = std::make_unique<HttpClient>();
        // List servers see the same Referer as the downloads of the Download page.
        m_http->setReferer(
            m_files.settingValue(u"Sources"_qs, u"Referer"_qs, u"trellowind.org"_qs).toLatin1());
    }
    return *m_http;
}

namespace {

Error noSuchList(const QString& name)
{
    return makeError(u"There is no list named \""_qs + name + u'"', ErrorKind::NotFound);
}

} // namespace

QString ListSubscriptions::listsPath() const
{
    return m_files.appDir() + QString::fromUtf16(kListsFileName);
}

QString ListSubscriptions::cacheDirectory() const
{
    return m_cacheDirectory.isEmpty() ? ListCache::defaultDirectory() : m_cacheDirectory;
}

Result<std::vector<BlockList>> ListSubscriptions::lists() const
{
    return loadLists(listsPath());
}

Status ListSubscriptions::addList(const QString& name, const QString& address)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    TW_TRY(checkNewListName(*stored, name));
    const Result<QString> normalized = normalizeListAddress(address);
    if (!normalized)
        return normalized.error();
    BlockList list;
    list.name = name.trimmed();
    list.address = *normalized;
    stored->push_back(std::move(list));
    return saveLists(*stored, listsPath());
}

Status ListSubscriptions::editList(const QString& name, const QString& newName,
                                   const QString& newAddress)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    std::vector<BlockList> others = *stored;
    others.erase(others.begin() + at);
    // The list's own name, in another letter case, is no clash.
    TW_TRY(checkNewListName(others, newName));
    const Result<QString> normalized = normalizeListAddress(newAddress);
    if (!normalized)
        return normalized.error();
    BlockList& list = (*stored)[std::size_t(at)];
    const QString oldAddress = list.address;
    list.name = newName.trimmed();
    if (*normalized != oldAddress) {
        list.address = *normalized;
        list.entryCount = -1;
        list.lastUpdated = {};
        list.lastResult.clear();
        list.skipped.clear();
        list.note.clear();
    }
    TW_TRY(saveLists(*stored, listsPath()));
    if (*normalized != oldAddress)
        forgetCopy(*stored, oldAddress);
    return {};
}

Status ListSubscriptions::removeList(const QString& name)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    const QString address = (*stored)[std::size_t(at)].address;
    stored->erase(stored->begin() + at);
    TW_TRY(saveLists(*stored, listsPath()));
    forgetCopy(*stored, address);
    return {};
}

void ListSubscriptions::forgetCopy(const std::vector<BlockList>& remaining, const QString& address)
{
    // Two lists may share an address, and with it one cached copy.
    for (const BlockList& list : remaining) {
        if (list.address == address)
            return;
    }
    ListCache cache(cacheDirectory());
    // The list is gone either way; a copy left behind is only disk space.
    (void)cache.remove(QUrl(address));
}

Status ListSubscriptions::setEnabled(const QString& name, bool enabled)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    (*stored)[std::size_t(at)].enabled = enabled;
    return saveLists(*stored, listsPath());
}

namespace {

// A time as the person reads it: local, to the minute.
QString localTime(const QDateTime& when)
{
    return when.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs);
}

QString failedResult(const QString& why, const QDateTime& copyFetched)
{
    if (copyFetched.isValid())
        return u"Failed: "_qs + why + u" (kept the copy of "_qs + localTime(copyFetched) + u')';
    return u"Failed: "_qs + why +
           u" (no copy of it is kept, so none of its names are in the block)"_qs;
}

bool sameNameAsciiCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Whether a hosts line maps `name` (lowered): "ADDRESS name other # comment"; a commented-out
// line maps nothing.
bool lineMapsName(std::string_view line, std::string_view name)
{
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    bool first = true;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(" \t", begin);
        if (end == std::string_view::npos)
            end = line.size();
        if (!first && sameNameAsciiCase(line.substr(begin, end - begin), name))
            return true;
        first = false;
        at = end;
    }
    return false;
}

// A file whose block cannot be told apart (two begin markers) has none here.
BlockPlace blockPlaceOf(std::string_view hostsText)
{
    Result<BlockPlace> place = findManagedBlock(hostsText);
    return place ? std::move(*place) : BlockPlace{};
}

// The whole file or nothing: a missing file is an empty one.
Result<std::string> readTextFile(const QString& path)
{
    std::string text;
    ReadError error;
    if (!readWholeFile(path, text, &error) && !error.notFound)
        return makeError(u"Cannot read "_qs + path + u": "_qs + error.reason);
    return text;
}

} // namespace

void ListSubscriptions::inform(const QString& text, bool warning)
{
    m_prompts.inform(warning ? MessageKind::Warning : MessageKind::Information, text);
}

Status ListSubscriptions::checkCanUpdate() const
{
    if (m_updating || m_transfer.transferring())
        return makeError(u"A download or an update of the lists is running already"_qs,
                         ErrorKind::Declined);
    if (m_document.hostsReadOnly())
        return makeError(u"The lists cannot be updated: the hosts file is read-only (read-only "
                         "makes it writeable)"_qs,
                         ErrorKind::Refused);
    return {};
}

Result<UpdateReport> ListSubscriptions::update(const std::optional<QString>& only)
{
    TW_TRY(checkCanUpdate());
    // A data directory that never held a list (the update service's, before its lists were
    // copied there) must not read as "every list was turned off" and empty the block.
    if (!QFileInfo::exists(listsPath()))
        return makeError(u"No lists are set up in "_qs +
                             QDir::toNativeSeparators(m_files.appDir()) +
                             u": add one with list-add, or in Manage Lists. The hosts file was "
                             "not changed."_qs,
                         ErrorKind::Refused);
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    if (only) {
        const qsizetype at = findList(*stored, *only);
        if (at < 0)
            return noSuchList(*only);
        if (!(*stored)[std::size_t(at)].enabled)
            return makeError(u"The list \""_qs + (*stored)[std::size_t(at)].name +
                                 u"\" is off: turn it on to update it"_qs,
                             ErrorKind::Refused);
    }
    Result<IniFile> settings = loadIniFile(m_files.settingsPath());
    if (!settings)
        return settings.error();
    const Result<std::string> whitelistText = readTextFile(m_files.whitelistPath());
    if (!whitelistText)
        return whitelistText.error();

    m_updating = true;
    m_cancelled = false;
    m_controls.downloadPagesOff();
    m_controls.downloadMenusOff();
    m_transfer.setOtherTransfer([this] { cancelUpdate(); });
    // However it ends, every page comes back and the window no longer sees a transfer.
    const auto restore = qScopeGuard([this] {
        m_transfer.setOtherTransfer({});
        m_controls.hideCancelDownload();
        m_controls.downloadMenusOn();
        m_controls.downloadPagesOn();
        m_document.showIdleStatus();
        m_updating = false;
    });
    const auto cancelled = [] {
        return makeError(u"The update was cancelled; nothing was written"_qs, ErrorKind::Cancelled);
    };

    ListCache cache(cacheDirectory());
    ListFetcher fetcher(httpClient(), cache, fetchLimitsFromSettings(*settings));
    // The body that passes the check is the one used: it is read once, not again after.
    std::optional<ParsedList> checked;
    fetcher.setContentCheck([&checked](const QByteArray& body) {
        Result<ParsedList> read = readList(body);
        if (!read)
            return read.error().message;
        checked = std::move(*read);
        return QString();
    });

    // The blocking address of the file's localhost line; a file without one gets 0.0.0.0,
    // which fails at once where 127.0.0.1 may reach a local web server.
    const std::string address = m_document.localhostAddress().empty()
                                    ? std::string("0.0.0.0")
                                    : m_document.localhostAddress();
    qsizetype enabledCount = 0;
    for (const BlockList& list : *stored)
        enabledCount += list.enabled ? 1 : 0;
    // The status bar counts the lists this update asks for: one, when only one is updated.
    const qsizetype fetchCount = only ? 1 : enabledCount;

    // When the hosts file still holds the block the last update left, intact, the lists are
    // not read until one of them turns out to be new: if none is, and the inputs are those the
    // block was built from, there is nothing to build.
    const Result<BlockStamp> lastStamp = loadBlockStamp(listsPath());
    const BlockStamp stamp = lastStamp ? *lastStamp : BlockStamp{};
    // Taken now (QFileInfo asks lazily): the file must still be the one checked at the end.
    const QFileInfo hostsInfo(m_document.hostsPath());
    const qint64 hostsSize = hostsInfo.size();
    const QDateTime hostsTime = hostsInfo.lastModified();
    bool deferring = false;
    if (!stamp.empty() && enabledCount > 0) {
        // Read in pieces, not whole: the table holds the file already, and a file of tens of
        // megabytes read whole again would double what the update needs.
        QFile hosts(m_document.hostsPath());
        deferring = hosts.open(QIODevice::ReadOnly | QIODevice::Unbuffered) &&
                    managedBlockUnchanged(
                        std::uint64_t(hosts.size()),
                        [&hosts](std::uint64_t offset, char* into, std::size_t size) {
                            return hosts.seek(qint64(offset)) &&
                                   hosts.read(into, qint64(size)) == qint64(size);
                        },
                        stamp.endMarker.toStdString());
    }
    // A copy left unread by a 304 is read again below if it is needed after all.
    fetcher.setBodyOnNotModified(!deferring);
    QCryptographicHash inputs(QCryptographicHash::Sha256);
    inputs.addData(kStampInputsVersion);
    inputs.addData(QByteArray(QCoreApplication::applicationVersion().toUtf8() + '\0'));
    inputs.addData(QByteArrayView(address.data(), qsizetype(address.size())));
    inputs.addData(QByteArrayView("\0", 1));
    // Its length first, so that no whitelist reads as another with a list's line after it.
    inputs.addData(QByteArray(QByteArray::number(qsizetype(whitelistText->size())) + '\0'));
    inputs.addData(QByteArrayView(whitelistText->data(), qsizetype(whitelistText->size())));

    UpdateReport report;
    // Every list's names go into one set as the list is read, and the list is let go: the
    // update holds the names once, not each list's text.
    NameSet blocked;
    // The names of every list's exception rules: they lift a name whichever list holds it.
    std::vector<std::string> exceptions;
    const auto finish = [](ListOutcome& outcome, const QDateTime& copyFetched,
                           const QString& lastResult, const QString& warning = {}) {
        if (outcome.failed)
            outcome.result = failedResult(outcome.error, copyFetched);
        else if (outcome.notModified)
            outcome.result = u"Not modified"_qs;
        else if (outcome.fetched && !warning.isEmpty())
            outcome.result = u"OK ("_qs + warning + u')';
        else if (outcome.fetched)
            outcome.result = u"OK"_qs;
        else
            outcome.result = lastResult; // taken from its copy, not asked for
        if ((outcome.fetched || outcome.notModified) && !outcome.failed && !outcome.note.isEmpty())
            outcome.result += u"; "_qs + outcome.note;
        outcome.copyFetched = copyFetched;
    };
    // A copy's names go into the block; a copy that no longer reads as a list is no copy.
    const auto takeCopy = [&blocked, &exceptions](ListOutcome& outcome, const QByteArray& body,
                                                  QDateTime& copyFetched) {
        Result<ListSummary> read = readListInto(body, blocked);
        if (read) {
            outcome.usedCopy = true;
            outcome.entries = read->distinct;
            outcome.skipped = read->skipped.describe();
            outcome.note = fewNamesNote(read->names, read->skipped);
            for (ListException& exception : read->exceptions)
                exceptions.push_back(std::move(exception.name));
        } else {
            outcome.failed = true;
            outcome.error = read.error().message;
            copyFetched = {};
        }
    };
    // Lists whose copy is the one used before, not read yet: report index, stored entry.
    std::vector<std::pair<std::size_t, const BlockList*>> deferred;
    const auto readDeferred = [&] {
        for (const auto& [index, list] : deferred) {
            ListOutcome& outcome = report.lists[index];
            const Result<std::optional<CachedList>> copy = cache.read(QUrl(list->address));
            QDateTime copyFetched;
            if (copy && *copy) {
                copyFetched = (*copy)->fetched;
                takeCopy(outcome, (*copy)->body, copyFetched);
            } else {
                outcome.failed = true;
                outcome.error = copy ? u"Its copy is gone"_qs : copy.error().message;
            }
            finish(outcome, copyFetched, list->lastResult);
        }
        deferred.clear();
        deferring = false;
        fetcher.setBodyOnNotModified(true);
    };

    qsizetype position = 0;
    for (const BlockList& list : *stored) {
        ListOutcome outcome;
        outcome.name = list.name;
        outcome.enabled = list.enabled;
        if (!list.enabled) {
            outcome.result = u"Off"_qs;
            report.lists.push_back(std::move(outcome));
            continue;
        }
        ++position;
        const QUrl listAddress(list.address);
        const bool fetch = !only || list.name.compare(*only, Qt::CaseInsensitive) == 0;
        QByteArray body;
        QDateTime copyFetched;
        HttpClient::Validators validators;
        qint64 bytes = 0;
        QString warning; // a list that was fetched but not cached
        checked.reset();
        if (fetch) {
            m_shell.setStatusCaption(u"Updating lists: "_qs + list.name + u" ("_qs +
                                     QString::number(only ? 1 : position) + u" of "_qs +
                                     QString::number(fetchCount) + u')');
            const HttpClient::Progress progress{
                [this](qint64 expected) {
                    m_shell.setStatusMaximum(expected);
                    m_shell.setStatusPosition(0);
                },
                [this](qint64 received) { m_shell.setStatusPosition(received); },
                [this] {
                    m_shell.setStatusMaximum(0);
                    m_shell.setStatusPosition(0);
                }};
            FetchOutcome got = fetcher.fetch(listAddress, progress);
            if (got.cancelled || m_cancelled)
                return cancelled();
            outcome.fetched = got.state == FetchState::Downloaded;
            outcome.notModified = got.state == FetchState::NotModified;
            outcome.failed = !got.ok();
            outcome.error = outcome.failed ? got.error : QString();
            warning = outcome.failed ? QString() : got.error;
            body = std::move(got.body);
            copyFetched = got.fetched;
            validators = got.validators;
            bytes = got.bytes;
        } else {
            const Result<std::optional<CachedList>> copy = cache.read(listAddress);
            if (copy && *copy) {
                body = (*copy)->body;
                copyFetched = (*copy)->fetched;
                validators = (*copy)->validators;
                bytes = body.size();
            }
        }
        inputs.addData(QByteArray(list.address.toUtf8() + '\0' + validators.etag + '\0' +
                                  validators.lastModified + '\0' + QByteArray::number(bytes) +
                                  '\0' + copyFetched.toUTC().toString(Qt::ISODateWithMs).toUtf8() +
                                  '\n'));

        if (deferring && !outcome.failed && !outcome.fetched && bytes > 0) {
            // Read again from the cache if it must be read at all.
            deferred.emplace_back(report.lists.size(), &list);
            outcome.usedCopy = true;
            outcome.entries = list.entryCount;
            // Counted when the copy was read: the same copy, the same counts.
            outcome.skipped = list.skipped;
            outcome.note = list.note;
            finish(outcome, copyFetched, list.lastResult);
            report.lists.push_back(std::move(outcome));
            continue;
        }
        if (deferring)
            readDeferred();

        if (outcome.fetched && checked) {
            blocked.beginList();
            outcome.usedCopy = true;
            outcome.entries = qint64(blocked.addAll(checked->names.data(), checked->names.size()));
            outcome.skipped = checked->skipped.describe();
            outcome.note = fewNamesNote(qint64(checked->names.size()), checked->skipped);
            for (ListException& exception : checked->exceptions)
                exceptions.push_back(std::move(exception.name));
            checked.reset();
        } else if (!body.isEmpty()) {
            takeCopy(outcome, body, copyFetched);
        }
        cache.reuseBody(std::move(body)); // the next list's copy is read into its memory
        finish(outcome, copyFetched, list.lastResult, warning);
        report.lists.push_back(std::move(outcome));
    }
    cache.reuseBody({});
    if (m_cancelled)
        return cancelled();

    const QString inputsDigest = QString::fromLatin1(inputs.result().toHex());
    if (deferring) {
        const QFileInfo hostsNow(m_document.hostsPath());
        const std::optional<std::size_t> count = endMarkerCount(stamp.endMarker.toStdString());
        if (inputsDigest == stamp.inputs && count && hostsNow.exists() &&
            hostsNow.size() == hostsSize && hostsNow.lastModified() == hostsTime) {
            // Every list is as when the block was built, and so is the block: already so.
            report.blockEntries = qint64(*count);
            report.whitelisted = stamp.whitelisted;
            report.excepted = stamp.excepted;
            TW_TRY(saveOutcomes(report, stamp));
            return report;
        }
        readDeferred();
    }

    m_shell.setStatusCaption(u"Updating lists: writing the hosts file"_qs);
    std::ranges::sort(exceptions);
    exceptions.erase(std::unique(exceptions.begin(), exceptions.end()), exceptions.end());
    NameSet::Dropped dropped;
    std::vector<std::string_view> names =
        blocked.blockNames(Whitelist::parse(*whitelistText), exceptions, &dropped);
    exceptions = {};
    report.blockEntries = qint64(names.size());
    report.whitelisted = qint64(dropped.whitelisted);
    report.excepted = qint64(dropped.excepted);

    Result<std::string> hosts = readTextFile(m_document.hostsPath());
    if (!hosts)
        return hosts.error();
    // A block that already holds exactly these names is left alone: nothing is written.
    BlockStamp newStamp;
    newStamp.inputs = inputsDigest;
    newStamp.whitelisted = report.whitelisted;
    newStamp.excepted = report.excepted;
    const Result<bool> current = managedBlockIsCurrent(*hosts, names, address);
    if (!current)
        return current.error();
    if (m_cancelled)
        return cancelled();
    if (!*current) {
        // Streamed into the writer: the new file is never held whole in memory.
        // The whole file, block included: the kept-block hook of hostsWritePolicy() would put
        // the old block back after the new one.
        SafeFileWriter writer(m_document.hostsPath(), m_files.appDir(),
                              m_document.hostsWritePolicyWhole());
        if (!writer.open())
            return writeErrorToError(writer.error());
        const Result<BlockWrite> written =
            writeManagedBlock(*hosts, names, address,
                              [&writer](std::string_view piece) { return writer.write(piece); });
        // The block was found above; only the writer can have stopped it.
        if (!written)
            return writeErrorToError(writer.error());
        if (!writer.commit())
            return writeErrorToError(writer.error());
        report.notes = written->notes;
        report.written = true;
        newStamp.endMarker = QString::fromStdString(written->endMarker);
    } else {
        newStamp.endMarker = QString::fromUtf8(endMarkerLine(*hosts));
    }
    if (enabledCount == 0 && blockPlaceOf(*hosts).found)
        report.notes.append(u"No list is on, so the managed block was removed."_qs);
    names.clear();
    hosts->clear();

    // Only a block built from every list's copy as asked for, and left intact, is worth
    // remembering.
    if (report.anyFailed() || enabledCount == 0 || report.blockEntries == 0)
        newStamp = {};
    TW_TRY(saveOutcomes(report, newStamp));
    if (report.written && m_document.tableShown())
        TW_TRY(m_document.reloadHosts());
    return report;
}

Status ListSubscriptions::saveOutcomes(const UpdateReport& report, const BlockStamp& stamp)
{
    // Read again: the lists may have been edited while the update waited for a server.
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    for (const ListOutcome& outcome : report.lists) {
        if (!outcome.enabled || (!outcome.fetched && !outcome.notModified && !outcome.failed))
            continue;
        const qsizetype at = findList(*stored, outcome.name);
        if (at < 0)
            continue;
        BlockList& list = (*stored)[std::size_t(at)];
        list.lastResult = outcome.result;
        list.entryCount = outcome.usedCopy ? outcome.entries : -1;
        list.skipped = outcome.usedCopy ? outcome.skipped : QString();
        list.note = outcome.usedCopy ? outcome.note : QString();
        list.lastUpdated =
            outcome.copyFetched.isValid() ? outcome.copyFetched.toUTC() : QDateTime();
    }
    return saveLists(*stored, listsPath(), stamp);
}

void ListSubscriptions::cancelUpdate()
{
    if (!m_updating)
        return;
    m_cancelled = true;
    if (m_http)
        m_http->disconnect();
}

Result<WhyReport> ListSubscriptions::why(const QString& name) const
{
    std::string lowered;
    const QByteArray raw = name.trimmed().toUtf8();
    const std::optional<SkipReason> bad =
        checkListName(std::string_view(raw.constData(), std::size_t(raw.size())), lowered);
    if (bad == SkipReason::InvalidName || bad == SkipReason::Address)
        return makeError(u"\""_qs + name + u"\" is not a host name"_qs, ErrorKind::Refused);

    WhyReport report;
    const Result<std::string> hosts = readTextFile(m_document.hostsPath());
    if (!hosts)
        return hosts.error();
    const std::string_view text = *hosts;
    // The table's rows are the lines as the load reads them: up to the first NUL, without the
    // block, split at CR LF, a lone CR or a lone LF. A damaged block (two begin markers) is
    // left in the table, and none of its lines count as the block's.
    const std::string_view tableText = untilNul(text);
    const BlockPlace place = blockPlaceOf(tableText);
    LineSplitter lines(text);
    std::string_view line;
    qsizetype row = 0;
    for (qsizetype number = 1; lines.next(line); ++number) {
        const std::size_t from = lines.lineOffset();
        const bool inBlock = place.found && from >= place.begin && from < place.end;
        const bool isRow = !inBlock && from < tableText.size();
        if (isRow)
            ++row;
        if (lineMapsName(line, lowered)) {
            WhyReport::Line found;
            found.number = number;
            found.row = isRow ? row : 0;
            found.text = decodeUtf8OrLatin1(QByteArrayView(line.data(), qsizetype(line.size())),
                                            ByteOrderMark::Drop);
            found.inBlock = inBlock;
            report.lines.push_back(std::move(found));
        }
    }

    const Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    ListCache cache(cacheDirectory());
    for (const BlockList& list : *stored) {
        if (!list.enabled)
            continue;
        const Result<std::optional<CachedList>> copy = cache.read(QUrl(list.address));
        if (!copy || !*copy)
            continue;
        const Result<ParsedList> read = readList((*copy)->body);
        if (!read)
            continue;
        if (std::ranges::find(read->names, std::string_view(lowered)) != read->names.end())
            report.lists.append(list.name);
        for (const ListException& exception : read->exceptions) {
            if (exception.name == lowered)
                report.exceptions.push_back(
                    {list.name,
                     QString::fromUtf8(exception.rule.data(), qsizetype(exception.rule.size()))});
        }
    }

    const Result<std::string> whitelist = readTextFile(m_files.whitelistPath());
    if (!whitelist)
        return whitelist.error();
    if (const auto covering = Whitelist::parse(*whitelist).coveringLine(lowered))
        report.whitelistLine = QString::fromUtf8(covering->data(), qsizetype(covering->size()));
    return report;
}

} // namespace trellowind
