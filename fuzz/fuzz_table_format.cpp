// The table file format reader (the temporary load file and the backup).
#include "FuzzSupport.h"
#include "hosts/TableFormat.h"

#include <string>

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HostTable table = TableFormat::parseTable(text);
    // What the reader made of it is written and read again: the writer's quoting must
    // bring back the same cells.
    std::string written;
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        TableFormat::appendRow(written, table.address(row), table.host(row));
    const HostTable again = TableFormat::parseTable(written);
    require(again.rowCount() == table.rowCount(), "row count after a round trip");
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        require(again.address(row) == table.address(row), "address after a round trip");
        require(again.host(row) == table.host(row), "host after a round trip");
    }
    return 0;
}
