#include "session/HostsHistory.h"

#include "io/FileReading.h"
#include "io/FileStamp.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/HistoryCommands.h"
#include "session/Prompts.h"
#include "session/Shell.h"
#include "session/TableDocument.h"

#include <algorithm>
#include <cstring>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace trellowind {

namespace {

const QString kDefaultCommand = u"save"_qs;

} // namespace

QString historyTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

HostsHistory::HostsHistory(TableDocument& document, Shell& shell, Prompts& prompts,
                           const AppFiles& files)
    : m_document(document), m_shell(shell), m_prompts(prompts), m_files(files),
      m_store(files.appDir() + u"history"_qs)
{}

HostsHistory::~HostsHistory()
{
    abandonVersion();
    settle();
}

void HostsHistory::settle()
{
    if (m_storing.valid())
        (void)m_storing.get();
}

HostsHistory::Naming::Naming(HostsHistory& history, QString command)
    : m_history(history), m_previous(std::exchange(history.m_command, std::move(command)))
{}

HostsHistory::Naming::~Naming()
{
    m_history.m_command = m_previous;
}

VersionLimits HostsHistory::limits() const
{
    VersionLimits limits;
    bool ok = false;
    const int versions = m_files.settingValue(u"History"_qs, u"Versions"_qs, QString()).toInt(&ok);
    if (ok && versions >= 1)
        limits.versions = versions;
    const qint64 megabytes =
        m_files.settingValue(u"History"_qs, u"SizeMB"_qs, QString()).toLongLong(&ok);
    if (ok && megabytes >= 1)
        limits.bytes = static_cast<std::uint64_t>(megabytes) << 20;
    return limits;
}

void HostsHistory::beginVersion(const std::string& target)
{
    abandonVersion();
    // One change of the index at a time: the previous version's storing ends first.
    settle();
    m_stopStaging = false;
    // The version before it stored against this one too, beside the write rather than after
    // it, so that a command ends with its write: on the same thread, after the staging, so that
    // the two never hold their buffers at once beside the command's own memory. Else, or should
    // it fail, keepVersion stores it after the write.
    m_staging = std::async(
        std::launch::async, [store = m_store, target, beside = m_storeBesideWrite, this] {
            Result<StagedVersion> staged = store.stageFile(target, &m_stopStaging);
            if (beside && staged && !staged->missing) {
                Result<StoredPrevious> previous =
                    store.storePreviousAgainstFile(target, &m_stopStaging, &*staged);
                if (previous)
                    (void)staged->adopt(std::move(*previous));
            }
            return staged;
        });
}

void HostsHistory::abandonVersion()
{
    if (!m_staging.valid())
        return;
    m_stopStaging = true;
    // Dropped unrecorded: its file never takes a version's name.
    (void)m_staging.get();
}

void HostsHistory::keepVersion(const std::string& target)
{
    settle();
    std::optional<Result<StagedVersion>> staged;
    if (m_staging.valid())
        staged.emplace(m_staging.get());
    // Read beside the write, the version counts only if the file is still the one read: the
    // write guard may have let the person write over another program's change since.
    const auto current = [&] {
        const FileStamp now = fileStamp(QFile::decodeName(QByteArray::fromStdString(target)));
        return *staged && ((*staged)->missing ? !now.exists : now == (*staged)->stamp);
    };
    if (!staged || !current())
        staged.emplace(m_store.stageFile(target));
    const QString command = m_command.isEmpty() ? kDefaultCommand : m_command;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Result<int> kept = makeError(QString());
    bool previousDone = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!*staged) {
            m_keepFailure = staged->error().message;
            return;
        }
        // A file that is not there yet has no version to keep.
        if ((*staged)->missing)
            return;
        previousDone = (*staged)->previous.done;
        kept = m_store.record(std::move(**staged), command, now, limits(), m_moving);
        // Another process kept a version under the same number meanwhile: read it again.
        if (kept || kept.error().kind != ErrorKind::Refused)
            break;
        staged.emplace(m_store.stageFile(target));
    }
    if (!kept) {
        m_keepFailure = kept.error().message;
        return;
    }
    if (*kept != 0)
        keepAlongside(*kept);
    // When that was not done beside the write, the version before it is stored against it
    // after the write, off the write's way.
    if (*kept != 0 && !previousDone)
        m_storing = std::async(std::launch::async,
                               [store = m_store] { return store.storeAgainstNewest(); });
}

std::optional<QString> HostsHistory::takeKeepFailure()
{
    if (!m_keepFailure)
        return std::nullopt;
    const QString why = *std::exchange(m_keepFailure, std::nullopt);
    return u"The hosts file was written, but the version it replaced could not be kept in the "
           "history: "_qs +
           why;
}

Status countHistoryChanges(
    const QString& hostsPath, const VersionStore& store, const std::vector<int>& numbers,
    const std::atomic<bool>& stop,
    const std::function<void(int number, std::optional<LineChanges> changes)>& counted)
{
    std::string current;
    ReadError error;
    if (!readWholeFile(hostsPath, current, &error) && !error.notFound)
        return makeError(u"Cannot read "_qs + hostsPath + u": "_qs + error.reason);
    const LineMultiset now(current);
    current = std::string();
    // Newest first, each version read against the one read before it where it was kept so.
    VersionReadCache cache;
    for (const int number : numbers) {
        if (stop.load(std::memory_order_relaxed))
            break;
        // A damaged version is listed all the same; restoring it says what is wrong.
        const Result<std::string> bytes = store.read(number, &cache);
        if (!bytes) {
            counted(number, std::nullopt);
            continue;
        }
        // What the file would need to become the version, seen from the version's side.
        const LineChanges since = now.changesFrom(*bytes);
        counted(number, LineChanges{since.removed, since.added});
    }
    return {};
}

Result<std::vector<KeptVersion>> HostsHistory::versionsNewestFirst() const
{
    Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (versions)
        std::reverse(versions->begin(), versions->end());
    return versions;
}

Result<std::vector<HistoryRow>> HostsHistory::rows()
{
    const Result<std::vector<KeptVersion>> versions = versionsNewestFirst();
    if (!versions)
        return versions.error();
    std::vector<HistoryRow> rows;
    std::vector<int> numbers;
    rows.reserve(versions->size());
    for (const KeptVersion& v : *versions) {
        rows.push_back({v, {}});
        numbers.push_back(v.number);
    }
    const std::atomic<bool> never{false};
    std::size_t at = 0;
    const Status counted = countHistoryChanges(m_document.hostsPath(), m_store, numbers, never,
                                               [&](int, std::optional<LineChanges> changes) {
                                                   if (changes)
                                                       rows[at].changes = *changes;
                                                   ++at;
                                               });
    if (!counted)
        return counted.error();
    return rows;
}

Status HostsHistory::bringBack(int number, const QString& command)
{
    const Result<std::string> bytes = m_store.read(number);
    if (!bytes)
        return bytes.error();
    m_moving = true;
    const Status written = write(*bytes, command);
    m_moving = false;
    return written;
}

Status HostsHistory::write(const std::string& bytes, const QString& command)
{
    m_shell.setBusy(true);
    const Naming naming(*this, command);
    const Status written = writeFileSafely(m_document.hostsPath(), bytes, m_files.appDir(),
                                           m_document.hostsWritePolicyWhole());
    m_shell.setBusy(false);
    TW_TRY(written);
    return m_document.reloadHosts();
}

Status HostsHistory::restoreVersion(int number)
{
    const Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return versions.error();
    const auto found = std::find_if(versions->begin(), versions->end(),
                                    [&](const KeptVersion& v) { return v.number == number; });
    if (found == versions->end())
        return makeError(u"There is no version %1 in the history."_qs.arg(number),
                         ErrorKind::NotFound);
    // Read first: a damaged version is reported before the person is asked anything.
    const Result<std::string> bytes = m_store.read(number);
    if (!bytes)
        return bytes.error();
    if (!m_prompts.confirmAction(
            u"Press OK to bring back version %1 of the hosts file (%2, "
            "before %3, %4 lines)."_qs.arg(number)
                .arg(historyLocalTime(found->timeMs), windowCommandName(found->command))
                .arg(found->lines)))
        return {};
    return write(*bytes, u"restore-version"_qs);
}

Result<std::pair<std::vector<KeptVersion>, std::size_t>> HostsHistory::versionsAndPosition() const
{
    Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return versions.error();
    const Result<int> position = m_store.position();
    if (!position)
        return position.error();
    const auto at = std::find_if(versions->begin(), versions->end(),
                                 [&](const KeptVersion& v) { return v.number == *position; });
    const auto index = static_cast<std::size_t>(at - versions->begin());
    return std::pair{std::move(*versions), index};
}

Status HostsHistory::undo()
{
    const auto place = versionsAndPosition();
    if (!place)
        return place.error();
    const auto& [versions, at] = *place;
    // With no position, the file is newer than every version: the newest is the one before
    // the last command.
    if (at == 0) {
        m_shell.setStatusCaption(u"Nothing to undo"_qs);
        return {};
    }
    const int target = versions[at - 1].number;
    TW_TRY(bringBack(target, u"undo"_qs));
    settle();
    TW_TRY(m_store.setPosition(target));
    // The command that replaced the target changed that file too.
    return restoreAlongside(target, true);
}

Status HostsHistory::redo()
{
    const auto place = versionsAndPosition();
    if (!place)
        return place.error();
    const auto& [versions, at] = *place;
    if (at + 1 >= versions.size()) {
        m_shell.setStatusCaption(u"Nothing to redo"_qs);
        return {};
    }
    const int target = versions[at + 1].number;
    TW_TRY(bringBack(target, u"redo"_qs));
    settle();
    TW_TRY(m_store.setPosition(target));
    // Forward again over the command that replaced the version the position was on.
    return restoreAlongside(versions[at].number, false);
}

HostsHistory::Alongside::Alongside(HostsHistory& history, const QString& path) : m_history(history)
{
    std::string bytes;
    std::optional<std::string> before;
    if (readWholeFile(path, bytes))
        before = std::move(bytes);
    m_history.m_alongside.emplace(path, std::move(before));
}

HostsHistory::Alongside::~Alongside()
{
    m_history.m_alongside.reset();
}

QString HostsHistory::alongsidePath(int number) const
{
    return m_files.appDir() + u"history/alongside-"_qs + QString::number(number);
}

namespace {

// A kept file beside a version: its path, then its size before and after ("-" when it did not
// exist), one a line, then the bytes before and the bytes after.
std::string alongsideRecord(const QString& path, const std::optional<std::string>& before,
                            const std::optional<std::string>& after)
{
    const auto size = [](const std::optional<std::string>& bytes) {
        return bytes ? std::to_string(bytes->size()) : std::string("-");
    };
    return path.toStdString() + '\n' + size(before) + '\n' + size(after) + '\n' +
           before.value_or(std::string()) + after.value_or(std::string());
}

struct AlongsideRecord
{
    QString path;
    std::optional<std::string> before;
    std::optional<std::string> after;
};

std::optional<AlongsideRecord> parseAlongside(const std::string& text)
{
    std::size_t at = 0;
    const auto line = [&]() -> std::optional<std::string> {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        std::string field = text.substr(at, end - at);
        at = end + 1;
        return field;
    };
    const auto path = line();
    const auto beforeSize = line();
    const auto afterSize = line();
    if (!path || !beforeSize || !afterSize)
        return std::nullopt;
    AlongsideRecord record{QString::fromStdString(*path), {}, {}};
    for (auto [field, bytes] :
         {std::pair{&*beforeSize, &record.before}, std::pair{&*afterSize, &record.after}}) {
        if (*field == "-")
            continue;
        bool ok = false;
        const qulonglong size = QByteArray::fromStdString(*field).toULongLong(&ok);
        if (!ok || size > text.size() - at)
            return std::nullopt;
        *bytes = text.substr(at, size);
        at += size;
    }
    return record;
}

} // namespace

void HostsHistory::keepAlongside(int number)
{
    if (!m_alongside)
        return;
    std::string bytes;
    std::optional<std::string> after;
    if (readWholeFile(m_alongside->first, bytes))
        after = std::move(bytes);
    // Only a convenience of undo: a record that cannot be written leaves the version as any.
    if (!writeFileSafely(alongsidePath(number),
                         alongsideRecord(m_alongside->first, m_alongside->second, after)))
        m_keepFailure = u"Cannot create file "_qs + alongsidePath(number);
    m_alongside.reset();
    // The records of versions the history no longer holds go with them.
    const Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return;
    const QDir dir(m_files.appDir() + u"history"_qs);
    for (const QString& name : dir.entryList({u"alongside-*"_qs}, QDir::Files)) {
        const int kept = name.mid(int(std::strlen("alongside-"))).toInt();
        if (std::none_of(versions->begin(), versions->end(),
                         [kept](const KeptVersion& v) { return v.number == kept; }))
            QFile::remove(dir.filePath(name));
    }
}

Status HostsHistory::restoreAlongside(int number, bool before)
{
    std::string text;
    if (!readWholeFile(alongsidePath(number), text))
        return {}; // the command changed no other file
    const std::optional<AlongsideRecord> record = parseAlongside(text);
    if (!record)
        return makeError(
            u"The history's record of the files beside version %1 is damaged: %2"_qs.arg(number)
                .arg(alongsidePath(number)));
    const std::optional<std::string>& bytes = before ? record->before : record->after;
    if (!bytes) {
        if (QFile::exists(record->path) && !QFile::remove(record->path))
            return makeError(u"Cannot delete file "_qs + record->path);
        return {};
    }
    if (!writeFileSafely(record->path, *bytes, m_files.appDir()))
        return makeError(u"Cannot create file "_qs + record->path);
    return {};
}

} // namespace trellowind
