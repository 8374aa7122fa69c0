#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

class HostsCollation;

// The normaliser's result: the lines to write, views into the input text or into `storage`.
struct SortedHosts
{
    std::string storage;
    std::vector<std::string_view> lines;
};

// The address every blocking entry is written with when the last load found no localhost
// row: entries are never written without one.
inline constexpr std::string_view kFallbackLocalhost = "127.0.0.1";

// Turns hosts file text into the canonical blocklist shape: entries that name 127.0.0.1 or
// 0.0.0.0 outside a comment are rewritten as `localhostAddress`, TAB, host; comment and blank
// lines go; lines equal under `collation` are kept once, sorted; the localhost line comes
// first and an empty line after it. `progress` hears how many lines are done.
SortedHosts sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                             const HostsCollation& collation,
                             const std::function<void(std::size_t done, std::size_t total)>&
                                 progress = {});

} // namespace trellowind
