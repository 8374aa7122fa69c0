// The table file format: the reader (the temporary load file) and the writer.
#include "FuzzSupport.h"
#include "hosts/TableFormat.h"

#include <string>
#include <vector>

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HostTable table = TableFormat::parseTable(text);
    // What the reader made of it is written and read again. A cell without a tab is written
    // unchanged, spaces and all; a cell with one is quoted and must come back the same. Two
    // forms do not come back through this reader: a cell without a tab that begins with a
    // blank (the reader takes that blank for a quote), and a host without an address (below).
    // No saved hosts file or backup is read through it without the load's normalisation,
    // which reads both as the rows they were.
    std::string written;
    std::vector<bool> comesBack(table.rowCount(), true);
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        for (const std::string_view cell : {table.address(row), table.host(row)}) {
            if (cell.find('\t') != std::string_view::npos)
                continue;
            std::string alone;
            TableFormat::appendCell(alone, cell);
            require(alone == cell, "a cell without a tab is written unchanged");
            if (cell.starts_with(' '))
                comesBack[row] = false;
        }
        // A host without an address is written alone, as a person writes it; the hosts loader
        // reads it back as the same row, this reader as an address.
        if (table.address(row).empty() && !table.host(row).empty())
            comesBack[row] = false;
        TableFormat::appendRow(written, table.address(row), table.host(row), LineEnd::Lf);
    }
    const HostTable again = TableFormat::parseTable(written);
    require(again.rowCount() == table.rowCount(), "row count after a round trip");
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (!comesBack[row])
            continue;
        require(again.address(row) == table.address(row), "address after a round trip");
        require(again.host(row) == table.host(row), "host after a round trip");
    }
    return 0;
}
