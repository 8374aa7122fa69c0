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
// million rows costs about the file's size plus 12 bytes a row.
class HostTable
{
public:
    // Address at offset, one separator byte, then Host: a row read from a table file points
    // straight into the file's own bytes.
    // Twelve bytes: a 40-bit offset and two 28-bit lengths. No hosts file comes near a cell of
    // 256 MB (a load takes at most kHostCellLimit bytes of Host) or a buffer of a terabyte;
    // appendRow() refuses more.
    struct Row
    {
        static constexpr std::uint64_t kMaxOffset = (std::uint64_t(1) << 40) - 1;
        static constexpr std::size_t kMaxCell = (std::size_t(1) << 28) - 1;

        Row() = default;
        // The caller keeps each value within its limit.
        Row(std::uint64_t offset, std::size_t addressLength, std::size_t hostLength)
            : m_offsetLow(static_cast<std::uint32_t>(offset)),
              m_address(static_cast<std::uint32_t>(addressLength | ((offset >> 32) & 0xF) << 28)),
              m_host(static_cast<std::uint32_t>(hostLength | ((offset >> 36) & 0xF) << 28))
        {}
        std::uint64_t offset() const
        {
            return m_offsetLow | std::uint64_t(m_address >> 28) << 32 |
                   std::uint64_t(m_host >> 28) << 36;
        }
        std::size_t addressLength() const { return m_address & kMaxCell; }
        std::size_t hostLength() const { return m_host & kMaxCell; }
        std::size_t size() const { return addressLength() + 1 + hostLength(); }
        void moveBy(std::int64_t delta)
        {
            *this =
                Row(offset() + static_cast<std::uint64_t>(delta), addressLength(), hostLength());
        }

    private:
        std::uint32_t m_offsetLow = 0;
        std::uint32_t m_address = 0; // length, then the offset's bits 32-35 on top
        std::uint32_t m_host = 0;    // length, then the offset's bits 36-39 on top
    };
    static_assert(sizeof(Row) == 12);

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
    const Rows& rows() const { return m_rows; }
    // Gives the buffer and the rows away, for a rewrite that needs neither as a table; the
    // table is left with one blank row.
    struct Parts
    {
        ByteBuffer bytes;
        Rows rows;
    };
    Parts takeParts();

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
                m_wasted += m_rows[i].size();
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
