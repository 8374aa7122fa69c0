#include "edit/RowFilter.h"

#include <thread>

namespace trellowind {

namespace {

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t kRowsForTwoThreads = 65536;

void collect(const HostTable& table, const RowSearch& search, std::size_t begin, std::size_t end,
             std::vector<std::uint32_t>& out)
{
    for (std::size_t row = begin; row < end; ++row) {
        if (search.matches(table.address(row)) || search.matches(table.host(row)))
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
