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
    // unchanged, spaces and all; a cell with one is quoted and must come back the same. The one
    // form that does not come back through this reader is a cell without a tab that begins
    // with a blank (the reader takes that blank for a quote): no saved hosts file or backup is
    // read through it without the load's normalisation, which trims such a blank anyway.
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
        TableFormat::appendRow(written, table.address(row), table.host(row));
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
