// Remove All Blocking Entries, and the File Handling page's backup and stock-file commands.
#include "hosts/LineFiles.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/EditorSession.h"
#include "system/Platform.h"

#include <algorithm>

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
    Rewritten rewritten;
    {
        // Every cell emptied, the rows kept: all rows share one empty cell.
        HostTable::Rows rows(m_table.rowCount(), HostTable::Row{});
        replaceTable(HostTable(ByteBuffer(), std::move(rows)));
    }
    {
        // The command works on the file as it is on disk, another program's change included,
        // and keeps that change: only a change made after this read would be lost, so only
        // such a change makes the write ask. Taken before reading, as a load does.
        stampHostsFile(m_hostsPath);
        ByteBuffer text;
        if (!readWholeFile(m_hostsPath, text))
            return makeError(u"Cannot open file "_qs + m_hostsPath);
        hostsWritePolicy().noteRead(m_hostsPath, view(text));
        // Two passes over the text, one to count and one to write, rather than a list of
        // every line and another of the kept ones.
        const std::string_view lines = untilNul(view(text));
        const auto blocking = [&address](std::string_view line) {
            return line.find(address) != std::string_view::npos;
        };
        const std::size_t total = countLines(lines);
        m_shell.setStatusMaximum(qint64(total) - 1);
        m_shell.setStatusPosition(0);
        m_shell.setStatusCaption(u"Processing Hosts File"_qs);
        const std::size_t step = std::max<std::size_t>(1, total / 256);
        std::size_t kept = 0;
        LineSplitter counter(lines);
        std::string_view line;
        for (std::size_t i = 0; counter.next(line); ++i) {
            if (!blocking(line))
                ++kept;
            if ((i + 1) % step == 0)
                m_shell.setStatusPosition(qint64(i));
        }
        m_shell.setStatusMaximum(qint64(kept));
        m_shell.setStatusPosition(0);
        m_shell.setStatusCaption(u"Populating List - Please Wait"_qs);

        SafeFileWriter writer(m_hostsPath, m_appDir, hostsWritePolicy());
        bool ok = writer.open() && writer.write(address) && writer.write(" \tlocalhost\r\n");
        LineSplitter splitter(lines);
        while (ok && splitter.next(line)) {
            if (!blocking(line))
                ok = writer.write(line) && writer.write("\r\n");
        }
        if (!ok || !writer.commit())
            return writeErrorToError(writer.error());
        rewritten.lines = 1 + kept;
    }
    m_shell.processEvents();
    if (m_tableShown) {
        TW_TRY(reloadHosts());
        showIdleStatus();
    } else {
        TW_TRY(refillAfterRewrite(rewritten));
    }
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
    m_controls.applyBackupExists(true);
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
        m_controls.applyBackupExists(false);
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
