// The whitelist: hosts taken out of the hosts file that are to stay out.
#include "hosts/LineFiles.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/EditorSession.h"
#include "system/Platform.h"

#include <string_view>
#include <unordered_set>

namespace trellowind {

Status EditorSession::deleteAddToWhitelist(qsizetype row)
{
    if (!confirmAction(u"Press OK to Delete line and Add to Whitelist"_qs))
        return {};
    // Asked before the whitelist is written: Cancel leaves both files as they were.
    TW_TRY(confirmTableWrite());
    const auto r = std::size_t(clampedRow(row));
    ByteBuffer text;
    if (m_platform.fileExists(whitelistPath()) && !readWholeFile(whitelistPath(), text))
        return makeError(u"Cannot open file "_qs + whitelistPath());
    std::vector<std::string_view> lines = splitLines(view(text));
    // The entry as the table shows it: not trimmed, not checked for a duplicate.
    const std::string host(m_table.host(r));
    lines.push_back(host);
    // Written before the row goes: a failed write leaves the table and the file as they were.
    if (const Status written = WriteLinesToFile(lines, whitelistPath(), m_appDir); !written)
        return makeError(u"Cannot create file "_qs + whitelistPath());
    return deleteline(qsizetype(r));
}

Status EditorSession::removeWhitelistItems()
{
    TW_TRY(confirmTableWrite());
    if (m_platform.fileExists(whitelistPath())) {
        ByteBuffer text;
        if (!readWholeFile(whitelistPath(), text))
            return makeError(u"Cannot open file "_qs + whitelistPath());
        const std::vector<std::string_view> lines = splitLines(view(text));
        // Whole lines, byte for byte: letter case and spaces count.
        const std::unordered_set<std::string_view> entries(lines.begin(), lines.end());
        m_shell.setBusy(true);
        Q_EMIT tableAboutToBeReset();
        // The first row is never examined.
        m_table.removeRowsIf(1, [&](std::size_t r) { return entries.contains(m_table.host(r)); });
        Q_EMIT tableReset();
    }
    TW_TRY(saveTable(m_hostsPath));
    m_shell.setBusy(false);
    showIdleStatus();
    return {};
}

Status EditorSession::addInWhitelistItems()
{
    if (!m_platform.fileExists(whitelistPath()))
        return {};
    ByteBuffer text;
    if (!readWholeFile(whitelistPath(), text))
        return makeError(u"Cannot open file "_qs + whitelistPath());
    TW_TRY(confirmTableWrite());
    // Without a localhost row on a blocking address the Address cells are a single blank.
    const std::string address = m_localhostAddress + ' ';
    Q_EMIT tableAboutToBeReset();
    for (std::string_view line : splitLines(view(text))) {
        // Lines that are blank once trimmed (codes 32 and below) are skipped.
        if (!trimmed(line).empty())
            m_table.appendRow(address, line);
    }
    Q_EMIT tableReset();
    Rewritten rewritten;
    TW_TRY(sortThroughScratch(
        [this](const QString& scratch) { return writeTable(scratch, WritePolicy{}, false); },
        &rewritten));
    // Ends with the idle status, of the new table or of the written file's lines.
    return refillAfterRewrite(rewritten);
}

} // namespace trellowind
