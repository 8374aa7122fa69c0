#pragma once

#include "hosts/HostTable.h"
#include "hosts/LineEnd.h"

#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

// The table file format: a line per row, cells joined by a tab, the file's own line end after
// every line (an empty row is an empty line, a row without an address its host alone). A cell
// holding a tab is quoted with spaces (space, text with its spaces doubled, space); any other
// cell is written unchanged, spaces and all.
namespace TableFormat {

void appendCell(std::string& out, std::string_view cell);
void appendRow(std::string& out, std::string_view address, std::string_view host, LineEnd lineEnd);

// Cuts one line into fields: each space flips an inside-quotes state, a tab outside quotes
// ends a field, and a field that begins with a space is unquoted.
std::vector<std::string> parseLine(std::string_view line);
std::string unquoteField(std::string_view field);

// Reads table file text into a two-column host table.
HostTable parseTable(std::string_view text);

} // namespace TableFormat

} // namespace trellowind
