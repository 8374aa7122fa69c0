#pragma once

#include "common/Result.h"
#include "hosts/HostTable.h"

#include <QString>
#include <string>
#include <string_view>

namespace trellowind {

class Shell;

struct SplitLine
{
    std::string_view address;
    std::string_view host;
};

constexpr std::size_t kHostCellLimit = 900;

// Turns one line, with its tabs made blanks and trimmed, into its Address and Host cells.
SplitLine splitHostsLine(std::string_view line);

// Reads the hosts file into a new table the way every reload does: two passes over the lines,
// the normalised lines through `tempPath` and back through the table file reader. Sets
// `localhostAddress` from the last row whose Host is "localhost" and whose Address is a
// blocking address (127.0.0.1 or 0.0.0.0); without such a row it keeps its value.
Result<HostTable> loadHostsFile(const QString& hostsPath, const QString& tempPath, Shell& shell,
                                std::string& localhostAddress);

} // namespace trellowind
