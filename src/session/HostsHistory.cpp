#include "session/HostsHistory.h"

#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/Prompts.h"
#include "session/Shell.h"
#include "session/TableDocument.h"

#include <algorithm>
#include <QDateTime>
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

void HostsHistory::keepVersion(const std::string& target)
{
    const QString path = QFile::decodeName(target.c_str());
    std::string bytes;
    ReadError error;
    if (!readWholeFile(path, bytes, &error)) {
        // A file that is not there yet has no version to keep.
        if (!error.notFound)
            m_keepFailure = error.reason;
        return;
    }
    const Result<int> kept = m_store.keep(bytes, m_command.isEmpty() ? kDefaultCommand : m_command,
                                          QDateTime::currentMSecsSinceEpoch(), limits(), m_moving);
    if (!kept)
        m_keepFailure = kept.error().message;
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

Result<std::vector<HistoryRow>> HostsHistory::rows()
{
    const Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return versions.error();
    std::string current;
    ReadError error;
    if (!readWholeFile(m_document.hostsPath(), current, &error) && !error.notFound)
        return makeError(u"Cannot read "_qs + m_document.hostsPath() + u": "_qs + error.reason);
    const LineMultiset now(current);
    std::vector<HistoryRow> rows;
    rows.reserve(versions->size());
    for (auto v = versions->rbegin(); v != versions->rend(); ++v) {
        HistoryRow row{*v, {}};
        // A damaged version is listed all the same; restoring it says what is wrong.
        if (const Result<std::string> bytes = m_store.read(v->number); bytes) {
            // What the file would need to become the version, seen from the version's side.
            const LineChanges since = now.changesFrom(*bytes);
            row.changes = {since.removed, since.added};
        }
        rows.push_back(std::move(row));
    }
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
    if (!m_prompts.confirmAction(u"Press OK to bring back version %1 of the hosts file (%2, "
                                 "before %3, %4 lines)."_qs.arg(number)
                                     .arg(historyTime(found->timeMs), found->command)
                                     .arg(found->lines)))
        return {};
    return write(*bytes, u"restore-version"_qs);
}

Status HostsHistory::undo()
{
    const Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return versions.error();
    const Result<int> position = m_store.position();
    if (!position)
        return position.error();
    const auto at = std::find_if(versions->begin(), versions->end(),
                                 [&](const KeptVersion& v) { return v.number == *position; });
    // With no position, the file is newer than every version: the newest is the one before
    // the last command.
    if (at == versions->begin() || versions->empty()) {
        m_shell.setStatusCaption(u"Nothing to undo"_qs);
        return {};
    }
    const int target = std::prev(at)->number;
    TW_TRY(bringBack(target, u"undo"_qs));
    return m_store.setPosition(target);
}

Status HostsHistory::redo()
{
    const Result<std::vector<KeptVersion>> versions = m_store.versions();
    if (!versions)
        return versions.error();
    const Result<int> position = m_store.position();
    if (!position)
        return position.error();
    const auto at = std::find_if(versions->begin(), versions->end(),
                                 [&](const KeptVersion& v) { return v.number == *position; });
    if (at == versions->end() || std::next(at) == versions->end()) {
        m_shell.setStatusCaption(u"Nothing to redo"_qs);
        return {};
    }
    const int target = std::next(at)->number;
    TW_TRY(bringBack(target, u"redo"_qs));
    return m_store.setPosition(target);
}

} // namespace trellowind
