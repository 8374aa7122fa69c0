#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trellowind {

// How many lines one text has more and fewer than another, counted as a multiset of lines
// (their order does not count; a line break CR LF or LF does not tell lines apart).
struct LineChanges
{
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
};

// The lines of one text, counted once, to compare many others against it. Lines are compared
// by a 64-bit hash, sorted: a million lines take a tenth of a second, where a hash map of the
// lines took several times that; two different lines with one hash would count as one.
class LineMultiset
{
public:
    explicit LineMultiset(std::string_view text);
    // What `other` would need to become this text: lines added, lines removed.
    LineChanges changesFrom(std::string_view other) const;

private:
    std::vector<std::uint64_t> m_hashes; // sorted
};

} // namespace trellowind
