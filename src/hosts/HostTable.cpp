/*
 * Keeps the rows of a hosts file as offsets into one shared byte buffer. An edit writes the row
 * anew at the buffer's end, points its slot there and counts the old bytes as dead; compaction
 * later drops them. Views handed out by the readers therefore hold only until the next change to
 * the table. The constructors, takeParts() and removeRow() keep at least one row present.
 */
#include "hosts/HostTable.h"

#include <cassert>
#include <limits>
#include <stdexcept>

namespace trellowind {

HostTable::HostTable()
{
    m_rows.push_back(appendRow(m_buffer, {}, {}));
}

HostTable::HostTable(ByteBuffer buffer, Rows rows)
    : m_buffer(std::move(buffer)), m_rows(std::move(rows))
{
    if (m_rows.empty())
        m_rows.push_back(appendRow(m_buffer, {}, {}));
}

std::string_view HostTable::address(std::size_t row) const
{
    const Row& r = m_rows.at(row);
    return {m_buffer.data() + r.offset(), r.addressLength()};
}

std::string_view HostTable::host(std::size_t row) const
{
    const Row& r = m_rows.at(row);
    if (r.hostLength() == 0)
        return {};
    return {m_buffer.data() + r.offset() + r.addressLength() + 1, r.hostLength()};
}

std::string_view HostTable::cell(std::size_t row, Column column) const
{
    return column == Column::Address ? address(row) : host(row);
}

std::string_view HostTable::rowBytes(std::size_t row) const
{
    const Row& r = m_rows.at(row);
    return {m_buffer.data() + r.offset(), r.size()};
}

HostTable::Parts HostTable::takeParts()
{
    Parts taken{std::move(m_buffer), std::move(m_rows)};
    m_buffer = ByteBuffer();
    m_rows = Rows();
    m_wasted = 0;
    m_rows.push_back(appendRow(m_buffer, {}, {}));
    return taken;
}

HostTable::Row HostTable::appendRow(ByteBuffer& buffer, std::string_view address,
                                    std::string_view host)
{
    // Checked before anything is appended, so a throw leaves the buffer as it was and a caller's
    // row still points at its old cells.
    if (address.size() > Row::kMaxCell || host.size() > Row::kMaxCell ||
        buffer.size() > Row::kMaxOffset)
        throw std::length_error("cell too long");
    const Row row(buffer.size(), address.size(), host.size());
    append(buffer, address);
    buffer.push_back('\t');
    append(buffer, host);
    return row;
}

void HostTable::setCell(std::size_t row, Column column, std::string_view text)
{
    // Held by value: the slot is overwritten before the old size is counted as dead.
    const Row old = m_rows.at(row);
    // Copy first: text may point into the buffer that the append below reallocates.
    const std::string value(text);
    const std::string other(column == Column::Address ? host(row) : address(row));
    m_rows[row] = column == Column::Address ? appendRow(m_buffer, value, other)
                                            : appendRow(m_buffer, other, value);
    m_wasted += old.size();
    compactIfWasteful();
}

void HostTable::setRow(std::size_t row, std::string_view address, std::string_view host)
{
    const Row old = m_rows.at(row);
    // Copies first: the text may point into the buffer that the append below reallocates.
    const std::string a(address);
    const std::string h(host);
    m_rows[row] = appendRow(m_buffer, a, h);
    m_wasted += old.size();
    compactIfWasteful();
}

void HostTable::appendRow(std::string_view address, std::string_view host)
{
    const std::string a(address);
    const std::string h(host);
    m_rows.push_back(appendRow(m_buffer, a, h));
}

void HostTable::removeRow(std::size_t row)
{
    // An index past the end is ignored here, whereas the setters throw through at().
    if (m_rows.size() <= 1 || row >= m_rows.size())
        return;
    m_wasted += m_rows[row].size();
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    compactIfWasteful();
}

bool HostTable::operator==(const HostTable& other) const
{
    // Compares cell text, not offsets, so tables with different edit histories can be equal.
    if (rowCount() != other.rowCount())
        return false;
    for (std::size_t i = 0; i < rowCount(); ++i) {
        if (address(i) != other.address(i) || host(i) != other.host(i))
            return false;
    }
    return true;
}

void HostTable::compactIfWasteful()
{
    // Edits append; rewrite the buffer once the dead bytes outweigh the live ones.
    if (m_wasted < (1u << 20) || m_wasted * 2 < m_buffer.size())
        return;
    ByteBuffer buffer;
    buffer.reserve(m_buffer.size() - m_wasted);
    // Rows already visited hold offsets into the new buffer, later ones still into m_buffer, so
    // the swap has to wait until the loop ends.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i] = appendRow(buffer, address(i), host(i));
    m_buffer.swap(buffer);
    m_wasted = 0;
}

} // namespace trellowind
