#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace trellowind {

// How many lines one text has more and fewer than another, counted as a multiset of lines
// (their order does not count; a line break CR LF or LF does not tell lines apart).
struct LineChanges
{
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
};

// The lines of one text, counted once, to compare many others against it.
class LineMultiset
{
public:
    // `text` must outlive the set: its lines are views into it.
    explicit LineMultiset(std::string_view text);
    // What `other` would need to become this text: lines added, lines removed.
    LineChanges changesFrom(std::string_view other) const;

private:
    std::unordered_map<std::string_view, std::int64_t> m_counts;
    std::uint64_t m_total = 0;
};

} // namespace trellowind
