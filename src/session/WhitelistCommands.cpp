// The whitelist: hosts taken out of the hosts file that are to stay out.
#include "session/WhitelistCommands.h"

#include "hosts/LineFiles.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "lists/Whitelist.h"
#include "session/AppFiles.h"
#include "session/FileCommands.h"
#include "session/HostsHistory.h"
#include "session/Prompts.h"
#include "session/TableDocument.h"

#include <optional>
#include <QFileInfo>
#include <string_view>
#include <unordered_set>

namespace trellowind {

WhitelistCommands::WhitelistCommands(TableDocument& document, FileCommands& fileCommands,
                                     Shell& shell, Prompts& prompts, const AppFiles& files)
    : m_document(document), m_fileCommands(fileCommands), m_shell(shell), m_prompts(prompts),
      m_files(files)
{}

Status WhitelistCommands::deleteAddToWhitelist(qsizetype row)
{
    if (!m_prompts.confirmAction(u"Press OK to Delete line and Add to Whitelist"_qs))
        return {};
    // Asked before the whitelist is written: Cancel leaves both files as they were.
    TW_TRY(m_document.confirmTableWrite());
    const auto r = std::size_t(m_document.clampedRow(row));
    ByteBuffer text;
    if (QFileInfo::exists(m_files.whitelistPath()) && !readWholeFile(m_files.whitelistPath(), text))
        return makeError(u"Cannot open file "_qs + m_files.whitelistPath());
    std::vector<std::string_view> lines = splitLines(view(text));
    // The entry as the table shows it: not trimmed, not checked for a duplicate.
    const std::string host(m_document.table().host(r));
    lines.push_back(host);
    std::optional<HostsHistory::Alongside> alongside;
    if (m_history)
        alongside.emplace(*m_history, m_files.whitelistPath());
    // Written before the row goes: a failed write leaves the table and the file as they were.
    // The whitelist's lines end as they already did.
    if (const Status written = WriteLinesToFile(lines, m_files.whitelistPath(), m_files.appDir(),
                                                {}, lineEndOf(view(text)));
        !written)
        return makeError(u"Cannot create file "_qs + m_files.whitelistPath());
    return m_document.deleteline(qsizetype(r));
}

Status WhitelistCommands::deleteAddToWhitelist(const std::vector<qsizetype>& rows)
{
    if (rows.size() == 1)
        return deleteAddToWhitelist(rows.front());
    if (!m_prompts.confirmAction(u"Press OK to Delete "_qs + QString::number(rows.size()) +
                                 u" lines and Add them to Whitelist"_qs))
        return {};
    TW_TRY(m_document.confirmTableWrite());
    ByteBuffer text;
    if (QFileInfo::exists(m_files.whitelistPath()) && !readWholeFile(m_files.whitelistPath(), text))
        return makeError(u"Cannot open file "_qs + m_files.whitelistPath());
    std::vector<std::string_view> lines = splitLines(view(text));
    // The cells stay in the table until the whitelist is written, so views of them hold.
    for (const qsizetype row : rows)
        lines.push_back(m_document.table().host(std::size_t(row)));
    std::optional<HostsHistory::Alongside> alongside;
    if (m_history)
        alongside.emplace(*m_history, m_files.whitelistPath());
    // The whitelist's lines end as they already did.
    if (const Status written = WriteLinesToFile(lines, m_files.whitelistPath(), m_files.appDir(),
                                                {}, lineEndOf(view(text)));
        !written)
        return makeError(u"Cannot create file "_qs + m_files.whitelistPath());
    return m_document.deleteRows(rows);
}

Status WhitelistCommands::removeWhitelistItems()
{
    TW_TRY(m_document.confirmTableWrite());
    const std::size_t rowsBefore = m_document.table().rowCount();
    if (QFileInfo::exists(m_files.whitelistPath())) {
        ByteBuffer text;
        if (!readWholeFile(m_files.whitelistPath(), text))
            return makeError(u"Cannot open file "_qs + m_files.whitelistPath());
        const std::vector<std::string_view> names = Whitelist::names(view(text));
        // Whole names, byte for byte: letter case counts.
        const std::unordered_set<std::string_view> entries(names.begin(), names.end());
        // A "*.example.com" line also takes example.com and every name under it, letter case
        // aside.
        const Whitelist wildcards = Whitelist::parseWildcards(view(text));
        m_shell.setBusy(true);
        m_document.editRows([&](HostTable& table) {
            // The first row is never examined.
            table.removeRowsIf(1, [&](std::size_t r) {
                const std::string_view host = table.host(r);
                return entries.contains(host) || wildcards.coveringWildcard(host).has_value();
            });
        });
    }
    // The whitelist's own text and sets are gone now.
    m_document.releaseFreedMemory();
    // Nothing matched: the file keeps its own bytes, and the history no version of it.
    if (m_document.table().rowCount() != rowsBefore)
        TW_TRY(m_document.saveTable(m_document.hostsPath()));
    m_shell.setBusy(false);
    m_document.showIdleStatus();
    return {};
}

Status WhitelistCommands::addInWhitelistItems()
{
    if (!QFileInfo::exists(m_files.whitelistPath()))
        return {};
    ByteBuffer text;
    if (!readWholeFile(m_files.whitelistPath(), text))
        return makeError(u"Cannot open file "_qs + m_files.whitelistPath());
    TW_TRY(m_document.confirmTableWrite());
    // Without a localhost row on a blocking address the Address cells are a single blank.
    const std::string address = m_document.localhostAddress() + ' ';
    m_document.editRows([&](HostTable& table) {
        // A "*.example.com" line names no host to put back.
        for (const std::string_view name : Whitelist::names(view(text))) {
            if (!Whitelist::isWildcard(name))
                table.appendRow(address, name);
        }
    });
    Rewritten rewritten;
    TW_TRY(m_fileCommands.sortTable(&rewritten));
    // Ends with the idle status, of the new table or of the written file's lines.
    return m_document.refillAfterRewrite(rewritten);
}

} // namespace trellowind
