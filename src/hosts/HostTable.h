#pragma once

#include "common/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

enum class Column
{
    Address = 0,
    Host = 1
};

// The in-memory model of the hosts file: rows of two byte cells, Address and Host, and always
// at least one row. Cells live in one buffer, each row an offset into it, so a table of a
// million rows costs about the file's size plus 16 bytes a row.
class HostTable
{
public:
    // Address at offset, one separator byte, then Host: a row read from a table file points
    // straight into the file's own bytes.
    struct Row
    {
        std::uint64_t offset = 0;
        std::uint32_t addressLength = 0;
        std::uint32_t hostLength = 0;
    };

    using Rows = std::vector<Row, DefaultInitAllocator<Row>>;

    HostTable();
    HostTable(ByteBuffer buffer, Rows rows);

    std::size_t rowCount() const { return m_rows.size(); }

    std::string_view address(std::size_t row) const;
    std::string_view host(std::size_t row) const;
    std::string_view cell(std::size_t row, Column column) const;
    // The row as it lies in the buffer: Address, the separator byte, Host.
    std::string_view rowBytes(std::size_t row) const;
    // The whole buffer every row points into.
    std::string_view bytes() const { return view(m_buffer); }
    // Gives the buffer away (offsets from rowBytes() stay valid in it) and frees the rows;
    // the table is left with one blank row.
    ByteBuffer takeBytes();

    void setCell(std::size_t row, Column column, std::string_view text);
    void setRow(std::size_t row, std::string_view address, std::string_view host);
    void appendRow(std::string_view address, std::string_view host);
    // The last remaining row is never removed.
    void removeRow(std::size_t row);
    // Removes every row from `first` on for which `remove(row)` holds, keeping the order of
    // the others, in one pass. Returns how many went.
    template <typename Predicate> std::size_t removeRowsIf(std::size_t first, Predicate remove)
    {
        if (first >= m_rows.size())
            return 0;
        std::size_t kept = first;
        for (std::size_t i = first; i < m_rows.size(); ++i) {
            if (remove(i))
                m_wasted += m_rows[i].addressLength + m_rows[i].hostLength + 1;
            else
                m_rows[kept++] = m_rows[i];
        }
        const std::size_t removed = m_rows.size() - kept;
        m_rows.resize(kept);
        compactIfWasteful();
        return removed;
    }

    bool operator==(const HostTable& other) const;

    // Building blocks for loaders.
    static Row appendRow(ByteBuffer& buffer, std::string_view address, std::string_view host);

private:
    void compactIfWasteful();

    ByteBuffer m_buffer;
    Rows m_rows;
    std::size_t m_wasted = 0;
};

} // namespace trellowind
