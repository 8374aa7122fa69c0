// Remove All Blocking Entries, and the File Handling page's backup and stock-file commands.
#include "hosts/LineFiles.h"
#include "hosts/SafeFile.h"
#include "hosts/Text.h"
#include "session/EditorSession.h"
#include "system/Platform.h"

#include <vector>

namespace trellowind {

Status EditorSession::removeAllBlockingEntries()
{
    const std::string address = m_localhostAddress;
    if (address.empty()) {
        // Without a blocking address no line is a blocking line, and the new localhost line
        // would have no address: nothing is changed.
        inform(MessageKind::Information,
               u"Remove All Blocking Entries needs the blocking address of a localhost line; "
               "this hosts file has none. Nothing was changed."_qs);
        return {};
    }
    m_shell.setBusy(true);
    {
        // Every cell emptied, the rows kept: all rows share one empty cell.
        HostTable::Rows rows(m_table.rowCount(), HostTable::Row{});
        replaceTable(HostTable(ByteBuffer(), std::move(rows)));
    }
    ByteBuffer text;
    if (!readWholeFile(m_hostsPath, text))
        return makeError(u"Cannot open file "_qs + m_hostsPath);
    const std::vector<std::string_view> lines = splitLines(view(text));
    const auto n = qint64(lines.size());
    m_shell.setStatusMaximum(n - 1);
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(u"Processing Hosts File"_qs);
    std::vector<std::string_view> kept;
    kept.reserve(lines.size());
    const std::size_t step = std::max<std::size_t>(1, lines.size() / 256);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(address) == std::string_view::npos)
            kept.push_back(lines[i]);
        if ((i + 1) % step == 0)
            m_shell.setStatusPosition(qint64(i));
    }
    const std::string localhostLine = address + " \tlocalhost";
    kept.insert(kept.begin(), localhostLine);
    m_shell.setStatusMaximum(qint64(kept.size()) - 1);
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(u"Populating List - Please Wait"_qs);
    TW_TRY(WriteLinesToFile(kept, m_hostsPath, m_appDir));
    m_shell.processEvents();
    TW_TRY(reloadHosts());
    showIdleStatus();
    m_shell.setBusy(false);
    inform(MessageKind::Plain, u"Your changes have been made"_qs);
    return {};
}

Status EditorSession::createBackup()
{
    const QString backup = backupPath();
    if (!m_platform.fileExists(backup) ||
        confirmAction(u"Press OK to overwrite previous backup"_qs)) {
        TW_TRY(saveTable(backup));
        inform(MessageKind::Plain, u"Backup Successfully Created"_qs);
    }
    // Also after a Cancel: the old backup is there to restore.
    m_controls.setEnabled(u"MenuItem1"_qs, true);
    return {};
}

Status EditorSession::restoreBackupCommand()
{
    if (!confirmAction(u"Press OK to restore Backup Hosts File."_qs))
        return {};
    const QString backup = backupPath();
    if (!m_platform.fileExists(backup)) {
        // Gone since the last reload. Reading it as the hosts file would offer to create a
        // stock file in its place and restore that: say so instead.
        m_controls.setEnabled(u"MenuItem1"_qs, false);
        inform(MessageKind::Warning,
               u"The backup file %1 no longer exists. Nothing was restored."_qs.arg(backup));
        return {};
    }
    m_shell.setBusy(true);
    const QString saved = m_hostsPath;
    m_hostsPath = backup;
    const Status reloaded = reloadHosts();
    m_hostsPath = saved;
    TW_TRY(reloaded);
    TW_TRY(saveTable(m_hostsPath));
    m_shell.setBusy(false);
    return {};
}

Status EditorSession::restoreDefaultHostsCommand()
{
    if (!confirmAction(u"Press OK to Restore Microsofts original Hosts File"_qs))
        return {};
    TW_TRY(writeDefaultHosts());
    return reloadHosts();
}

} // namespace trellowind
