// The Editing page's line commands and the Tools page's search.
#include "session/LineCommands.h"

#include "edit/LineEdits.h"
#include "hosts/BlockingAddress.h"
#include "hosts/LineFiles.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/Prompts.h"
#include "session/TableDocument.h"
#include "system/Platform.h"

#include <algorithm>

namespace trellowind {

namespace {

std::string_view utf8View(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// A field of a commented-out entry: a host name, with at least one dot, of the bytes host names
// are written with. A comment that only mentions the address goes on in words.
bool looksLikeHostName(std::string_view field)
{
    return field.find('.') != std::string_view::npos && std::ranges::all_of(field, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
           });
}

// What Remove All Blocking Entries removes: a blocking entry on `address`, or one commented out
// ("# 0.0.0.0 name"). Loopback rows, other addresses (127.0.0.10) and comments that only
// mention the address stay.
bool isRemovableEntry(std::string_view line, std::string_view address)
{
    const std::string_view trimmedLine = trimmed(line);
    if (!trimmedLine.starts_with('#'))
        return blockingEntryAddress(trimmedLine.substr(0, trimmedLine.find('#'))) == address;
    std::string_view entry = trimmed(trimmedLine.substr(1));
    entry = entry.substr(0, entry.find('#'));
    if (blockingEntryAddress(entry) != address)
        return false;
    std::size_t hosts = 0;
    bool allHosts = true;
    std::string_view rest = entry.substr(address.size());
    for (std::string_view field = addressField(rest); !field.empty(); field = addressField(rest)) {
        allHosts = allHosts && looksLikeHostName(field);
        ++hosts;
        rest = afterField(rest, field);
    }
    return hosts > 0 && allHosts;
}

// The blocking address the lines give (BlockingAddressTally), or `fallback` when they name none.
std::string blockingAddressOf(std::string_view lines, const std::string& fallback)
{
    BlockingAddressTally tally;
    LineSplitter splitter(lines);
    std::string_view line;
    while (splitter.next(line)) {
        const std::string_view address = addressField(line);
        tally.add(address, afterField(line, address));
    }
    const std::string_view chosen = tally.blockingAddress();
    return chosen.empty() ? fallback : std::string(chosen);
}

// Whether a kept line maps the name localhost on 127.0.0.1 or 0.0.0.0.
bool mapsLocalhost(std::string_view line)
{
    line = line.substr(0, line.find('#'));
    const std::string_view address = blockingAddressField(line);
    return !address.empty() &&
           equalsIgnoreAsciiCase(addressField(afterField(line, address)), "localhost");
}

} // namespace

LineCommands::LineCommands(TableDocument& document, Platform& platform, Shell& shell,
                           Prompts& prompts, const AppFiles& files)
    : m_document(document), m_platform(platform), m_shell(shell), m_prompts(prompts), m_files(files)
{}

Status LineCommands::deleteLineCommand(qsizetype row)
{
    if (!m_prompts.confirmAction(u"Press OK to Delete selected line."_qs))
        return {};
    return m_document.deleteline(row);
}

Status LineCommands::deleteLinesCommand(const std::vector<qsizetype>& rows)
{
    if (rows.size() == 1)
        return deleteLineCommand(rows.front());
    if (!m_prompts.confirmAction(u"Press OK to Delete the "_qs + QString::number(rows.size()) +
                                 u" selected lines."_qs))
        return {};
    return m_document.deleteRows(rows);
}

Status LineCommands::addLine(const QString& entryText)
{
    const auto [address, host] = splitEntryText(entryText);
    // An empty box adds nothing: a line of a lone tab is no mapping.
    if (address.isEmpty() && host.isEmpty())
        return {};
    const QByteArray a = address.toUtf8();
    const QByteArray h = host.toUtf8();
    if (!isResolvableAddress(utf8View(a)) &&
        !m_prompts.ask(MessageKind::Question, unresolvableAddressQuestion(utf8View(a))))
        return {};
    TW_TRY(m_document.confirmTableWrite());
    const auto row = qsizetype(m_document.table().rowCount());
    m_document.appendRow(utf8View(a), utf8View(h));
    Q_EMIT rowSelected(row);
    m_document.showIdleStatus();
    return m_document.saveTable(m_document.hostsPath());
}

QString LineCommands::prefillEntry(const QString& entryText) const
{
    return prefilledEntry(entryText, QString::fromUtf8(m_document.localhostAddress()));
}

Status LineCommands::toggleComment(qsizetype row)
{
    TW_TRY(m_document.confirmTableWrite());
    m_shell.setBusy(true);
    const auto r = std::size_t(m_document.clampedRow(row));
    const auto [address, host] =
        toggledComment(m_document.table().address(r), m_document.table().host(r));
    m_document.setRow(r, address, host);
    TW_TRY(m_document.saveTable(m_document.hostsPath()));
    m_shell.setBusy(false);
    return {};
}

Status LineCommands::toggleComments(const std::vector<qsizetype>& rows)
{
    if (rows.size() == 1)
        return toggleComment(rows.front());
    TW_TRY(m_document.confirmTableWrite());
    m_shell.setBusy(true);
    m_document.editCells([&rows](HostTable& table) {
        for (const qsizetype row : rows) {
            const auto r = std::size_t(row);
            const auto [address, host] = toggledComment(table.address(r), table.host(r));
            table.setRow(r, address, host);
        }
    });
    TW_TRY(m_document.saveTable(m_document.hostsPath()));
    m_shell.setBusy(false);
    return {};
}

Status LineCommands::swapLocalhost()
{
    const std::string from = m_document.localhostAddress();
    const std::string_view to = otherBlockingAddress(from);
    if (to.empty()) {
        // The last load found no localhost row on a blocking address: nothing to swap from.
        m_prompts.inform(MessageKind::Information,
                         u"Swap Localhost needs blocking entries or a localhost line on 127.0.0.1 "
                         "or 0.0.0.0; this hosts file has neither."_qs);
        return {};
    }
    TW_TRY(m_document.confirmTableWrite());
    m_shell.setBusy(true);
    // One pass that rebuilds the table: most rows of a blocklist change.
    m_document.rewriteCells(
        [&](HostTable table) { return swapAddresses(std::move(table), from, to); },
        std::string(to));
    TW_TRY(m_document.saveTable(m_document.hostsPath()));
    m_platform.trimMemory();
    m_shell.setBusy(false);
    return {};
}

Status LineCommands::copyHostsToClipboard()
{
    ByteBuffer text;
    if (!readWholeFile(m_document.hostsPath(), text))
        return makeError(u"Cannot open file "_qs + m_document.hostsPath());
    // The lines end as the file's own do.
    const std::string_view lineEnd = lineEndText(lineEndOf(view(text)));
    QByteArray clip;
    clip.reserve(qsizetype(text.size()) + 2);
    for (std::string_view line : splitLines(view(text))) {
        clip.append(line.data(), qsizetype(line.size()));
        clip.append(lineEnd.data(), qsizetype(lineEnd.size()));
    }
    m_shell.setClipboardText(clip);
    m_prompts.inform(MessageKind::Plain, u"Copied to Clipboard"_qs);
    return {};
}

void LineCommands::copyDomain(qsizetype row)
{
    const std::string_view host = m_document.table().host(std::size_t(m_document.clampedRow(row)));
    m_shell.setClipboardText(QByteArray(host.data(), qsizetype(host.size())));
}

LineCommands::SearchResult LineCommands::search(qsizetype selected, const QString& text,
                                                SearchDirection direction)
{
    m_shell.setBusy(true);
    const RowSearch needle(text);
    const HostTable& table = m_document.table();
    const auto last = qsizetype(table.rowCount()) - 1;
    SearchResult result{m_document.clampedRow(selected), false};
    const auto matches = [&](qsizetype r) {
        const auto row = std::size_t(r);
        return needle.matches(table.address(row)) || needle.matches(table.host(row));
    };
    const bool forward = direction == SearchDirection::Forward;
    // At the end it would start from, the search starts over at the other end; the row it
    // wraps to is selected but not itself tested.
    if (result.row == (forward ? last : 0)) {
        result.row = forward ? 0 : last;
        Q_EMIT rowSelected(result.row);
    }
    if (!needle.empty()) {
        for (qsizetype r = result.row + (forward ? 1 : -1); r >= 0 && r <= last;
             r += forward ? 1 : -1) {
            if (matches(r)) {
                result = {r, true};
                Q_EMIT rowSelected(r);
                break;
            }
        }
    }
    m_shell.setBusy(false);
    if (!result.found && !m_prompts.quitRequested())
        m_shell.showMessage(MessageKind::Plain, u"Search String Not Found"_qs, u"Nothing Found"_qs);
    return result;
}

Status LineCommands::removeAllBlockingEntries()
{
    std::string address = m_document.localhostAddress();
    if (address.empty()) {
        // Without a blocking address no line is a blocking line, and the new localhost line
        // would have no address: nothing is changed.
        m_prompts.inform(MessageKind::Information,
                         u"Remove All Blocking Entries needs blocking entries or a localhost line "
                         "on 127.0.0.1 or 0.0.0.0; this hosts file has neither. Nothing was "
                         "changed."_qs);
        return {};
    }
    TW_TRY(m_document.checkKeptBlock());
    m_shell.setBusy(true);
    Rewritten rewritten;
    if (m_document.tableShown()) {
        // Every cell emptied, the rows kept: all rows share one empty cell.
        HostTable::Rows rows(m_document.table().rowCount(), HostTable::Row{});
        m_document.replaceTable(HostTable(ByteBuffer(), std::move(rows)));
    } else {
        // Nobody sees the emptied rows: a row each would only add to the memory the text
        // being filtered needs.
        m_document.replaceTable(HostTable());
        m_platform.trimMemory();
    }
    {
        // The command works on the file as it is on disk, another program's change included,
        // and keeps that change: only a change made after this read would be lost, so only
        // such a change makes the write ask. Taken before reading, as a load does.
        m_document.stampHostsFile(m_document.hostsPath());
        ByteBuffer text;
        if (!readWholeFile(m_document.hostsPath(), text))
            return makeError(u"Cannot open file "_qs + m_document.hostsPath());
        m_document.hostsWritePolicy().noteRead(m_document.hostsPath(), view(text));
        // The lists' block is no blocking entry of the person's: it goes back as it is.
        if (const Status off = m_document.takeKeptBlockOff(text); !off) {
            m_shell.setBusy(false);
            TW_TRY(m_document.reloadHosts());
            return off;
        }
        // Two passes over the text, one to count and one to write, rather than a list of
        // every line and another of the kept ones.
        const std::string_view lines = untilNul(view(text));
        // The entries of the file as it is now decide, as a load of it would.
        address = blockingAddressOf(lines, address);
        const auto blocking = [&address](std::string_view line) {
            return isRemovableEntry(line, address);
        };
        const std::size_t total = countLines(lines);
        m_shell.setStatusMaximum(qint64(total) - 1);
        m_shell.setStatusPosition(0);
        m_shell.setStatusCaption(u"Processing Hosts File"_qs);
        const std::size_t step = std::max<std::size_t>(1, total / 256);
        std::size_t kept = 0;
        bool keptLocalhost = false;
        LineSplitter counter(lines);
        std::string_view line;
        for (std::size_t i = 0; counter.next(line); ++i) {
            if (!blocking(line)) {
                ++kept;
                keptLocalhost = keptLocalhost || mapsLocalhost(line);
            }
            if ((i + 1) % step == 0)
                m_shell.setStatusPosition(qint64(i));
        }
        if (kept == total) {
            // Nothing to remove: the file stays as it is, and no version is kept of it.
            m_shell.setBusy(false);
            TW_TRY(m_document.reloadHosts());
            m_prompts.inform(
                MessageKind::Information,
                u"The hosts file has no blocking entries on %1. Nothing was changed."_qs.arg(
                    QString::fromStdString(address)));
            return {};
        }
        m_shell.setStatusMaximum(qint64(kept));
        m_shell.setStatusPosition(0);
        m_shell.setStatusCaption(u"Populating List - Please Wait"_qs);

        // The loopback rows stay where they are; a file left without a localhost row gets one
        // at the top, so that the name still resolves.
        const std::string_view lineEnd = lineEndText(m_document.lineEnd());
        const std::string_view localhost = m_document.loopbackAddress().empty()
                                               ? kLoopbackBlock
                                               : std::string_view(m_document.loopbackAddress());
        SafeFileWriter writer(m_document.hostsPath(), m_files.appDir(),
                              m_document.hostsWritePolicy());
        bool ok = writer.open();
        if (!keptLocalhost) {
            ok = ok && writer.write(localhost) && writer.write("\tlocalhost") &&
                 writer.write(lineEnd);
        }
        LineSplitter splitter(lines);
        while (ok && splitter.next(line)) {
            if (!blocking(line))
                ok = writer.write(line) && writer.write(lineEnd);
        }
        if (!ok || !writer.commit())
            return writeErrorToError(writer.error());
        rewritten.lines = (keptLocalhost ? 0 : 1) + kept;
    }
    m_shell.processEvents();
    if (m_document.tableShown()) {
        TW_TRY(m_document.reloadHosts());
        m_document.showIdleStatus();
    } else {
        TW_TRY(m_document.refillAfterRewrite(rewritten));
    }
    m_shell.setBusy(false);
    m_prompts.inform(MessageKind::Plain, u"Your changes have been made"_qs);
    return {};
}

} // namespace trellowind
