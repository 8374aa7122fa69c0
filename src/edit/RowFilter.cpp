#include "edit/RowFilter.h"

#include <thread>

namespace trellowind {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t kRowsForTwoThreads = 65536;

struct AsciiLower
{
    unsigned char map[256];
    constexpr AsciiLower() : map()
    {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
constexpr AsciiLower kLower;

enum class Found
{
    No,
    Yes,
    NotAscii, // the cell has bytes beyond ASCII: RowSearch::matches decides
};

// One pass over the cell's bytes for a lower-case ASCII needle. A match among plain ASCII
// bytes is a match for RowSearch::matches too (where the locale lower-cases ASCII as ASCII,
// which a non-empty asciiNeedle() promises); without one, a cell with bytes beyond ASCII goes
// to RowSearch::matches.
Found findAscii(std::string_view cell, std::string_view needle)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(cell.data());
    const std::size_t size = cell.size();
    const std::size_t n = needle.size();
    const auto first = static_cast<unsigned char>(needle.front());
    unsigned char high = 0;
    for (std::size_t i = 0; i < size; ++i) {
        high |= bytes[i];
        if (kLower.map[bytes[i]] != first || size - i < n)
            continue;
        std::size_t k = 1;
        while (k < n && kLower.map[bytes[i + k]] == static_cast<unsigned char>(needle[k]) &&
               bytes[i + k] < 0x80)
            ++k;
        if (k == n)
            return Found::Yes;
    }
    return (high & 0x80) ? Found::NotAscii : Found::No;
}

bool cellMatches(std::string_view cell, const RowSearch& search, std::string_view ascii)
{
    if (ascii.empty())
        return search.matches(cell);
    const Found found = findAscii(cell, ascii);
    return found == Found::NotAscii ? search.matches(cell) : found == Found::Yes;
}

void collect(const HostTable& table, const RowSearch& search, std::size_t begin, std::size_t end,
             std::vector<std::uint32_t>& out)
{
    const std::string_view ascii = search.asciiNeedle();
    for (std::size_t row = begin; row < end; ++row) {
        if (cellMatches(table.host(row), search, ascii) ||
            cellMatches(table.address(row), search, ascii))
            out.push_back(std::uint32_t(row));
    }
}

} // namespace

std::vector<std::uint32_t> matchingRows(const HostTable& table, const RowSearch& search)
{
    std::vector<std::uint32_t> rows;
    if (search.empty())
        return rows;
    const std::size_t count = table.rowCount();
    if (count < kRowsForTwoThreads) {
        collect(table, search, 0, count, rows);
        return rows;
    }
    const std::size_t middle = count / 2;
    std::vector<std::uint32_t> upper;
    std::thread helper([&] { collect(table, search, middle, count, upper); });
    collect(table, search, 0, middle, rows);
    helper.join();
    rows.insert(rows.end(), upper.begin(), upper.end());
    return rows;
}

} // namespace trellowind
