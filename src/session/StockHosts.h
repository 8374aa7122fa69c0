#pragma once

#include <string>
#include <vector>

namespace trellowind {

// The nineteen lines of the stock hosts file, in its 8-bit code page.
const std::vector<std::string>& stockHostsLines();

} // namespace trellowind
