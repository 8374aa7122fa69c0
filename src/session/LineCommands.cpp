// The Editing page's line commands and the Tools page's search.
#include "edit/LineEdits.h"
#include "hosts/BlockingAddress.h"
#include "hosts/LineFiles.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/EditorSession.h"

#include <algorithm>

namespace trellowind {

namespace {

std::string_view utf8View(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

qsizetype EditorSession::clampedRow(qsizetype row) const
{
    return std::clamp<qsizetype>(row, 0, qsizetype(m_table.rowCount()) - 1);
}

Status EditorSession::addLine(const QString& entryText)
{
    TW_TRY(confirmTableWrite());
    const auto [address, host] = splitEntryText(entryText);
    const QByteArray a = address.toUtf8();
    const QByteArray h = host.toUtf8();
    const auto row = qsizetype(m_table.rowCount());
    Q_EMIT rowAboutToBeAppended(row);
    m_table.appendRow(utf8View(a), utf8View(h));
    Q_EMIT rowAppended(row);
    Q_EMIT rowSelected(row);
    showIdleStatus();
    return saveTable(m_hostsPath);
}

QString EditorSession::prefillEntry(const QString& entryText) const
{
    return prefilledEntry(entryText, QString::fromUtf8(m_localhostAddress));
}

Status EditorSession::toggleComment(qsizetype row)
{
    TW_TRY(confirmTableWrite());
    m_shell.setBusy(true);
    const auto r = std::size_t(clampedRow(row));
    const auto [address, host] = toggledComment(m_table.address(r), m_table.host(r));
    m_table.setRow(r, address, host);
    Q_EMIT cellChanged(qsizetype(r), int(Column::Address));
    Q_EMIT cellChanged(qsizetype(r), int(Column::Host));
    TW_TRY(saveTable(m_hostsPath));
    m_shell.setBusy(false);
    return {};
}

Status EditorSession::swapLocalhost()
{
    const std::string from = m_localhostAddress;
    const std::string_view to = otherBlockingAddress(from);
    if (to.empty()) {
        // The last load found no localhost row on a blocking address: nothing to swap from.
        inform(MessageKind::Information,
               u"Swap Localhost needs a localhost line with 127.0.0.1 or 0.0.0.0; this hosts "
               "file has none."_qs);
        return {};
    }
    TW_TRY(confirmTableWrite());
    m_shell.setBusy(true);
    m_localhostAddress = std::string(to);
    // One pass that rebuilds the table: most rows of a blocklist change.
    ByteBuffer buffer;
    HostTable::Rows rows;
    rows.reserve(m_table.rowCount());
    for (std::size_t r = 0; r < m_table.rowCount(); ++r) {
        const std::string swapped = swapAddressIn(m_table.address(r), from, to);
        rows.push_back(HostTable::appendRow(
            buffer, swapped.empty() ? m_table.address(r) : std::string_view(swapped),
            m_table.host(r)));
    }
    m_table = HostTable(std::move(buffer), std::move(rows));
    Q_EMIT allCellsChanged();
    TW_TRY(saveTable(m_hostsPath));
    trimMemory();
    m_shell.setBusy(false);
    return {};
}

Status EditorSession::copyHostsToClipboard()
{
    ByteBuffer text;
    if (!readWholeFile(m_hostsPath, text))
        return makeError(u"Cannot open file "_qs + m_hostsPath);
    QByteArray clip;
    clip.reserve(qsizetype(text.size()) + 2);
    for (std::string_view line : splitLines(view(text))) {
        clip.append(line.data(), qsizetype(line.size()));
        clip.append("\r\n");
    }
    m_shell.setClipboardText(clip);
    inform(MessageKind::Plain, u"Copied to Clipboard"_qs);
    return {};
}

void EditorSession::copyDomain(qsizetype row)
{
    const std::string_view host = m_table.host(std::size_t(clampedRow(row)));
    m_shell.setClipboardText(QByteArray(host.data(), qsizetype(host.size())));
}

EditorSession::SearchResult EditorSession::search(qsizetype selected, const QString& text,
                                                  SearchDirection direction)
{
    m_shell.setBusy(true);
    const RowSearch needle(text);
    const auto last = qsizetype(m_table.rowCount()) - 1;
    SearchResult result{clampedRow(selected), false};
    const auto matches = [&](qsizetype r) {
        const auto row = std::size_t(r);
        return needle.matches(m_table.address(row)) || needle.matches(m_table.host(row));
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
    if (!result.found && !m_quitRequested)
        m_shell.showMessage(MessageKind::Plain, u"Search String Not Found"_qs, u"Nothing Found"_qs);
    return result;
}

} // namespace trellowind
