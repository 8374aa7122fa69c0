#pragma once

#include "edit/LineEdits.h"
#include "hosts/HostTable.h"

#include <cstdint>
#include <vector>

namespace trellowind {

// The rows of `table` that `search` finds in either cell, in table order: the rows a filter
// shows and the ones `grep` prints. An empty search finds none. The rows are split between
// two threads: a filter runs at every keystroke over up to two million rows.
std::vector<std::uint32_t> matchingRows(const HostTable& table, const RowSearch& search);

} // namespace trellowind
