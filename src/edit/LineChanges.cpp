/*
 * Reduces each text to a sorted list of line hashes and counts equal pairs in one pass over two
 * such lists. The constructor prepares one side; each changesFrom call hashes and sorts only the
 * other text.
 */
#include "edit/LineChanges.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace trellowind {

namespace {

template <typename Visit> void forEachLine(std::string_view text, Visit visit)
{
    // A final LF ends the last line without starting an empty one: "a\n" gives one line, "a\n\nb"
    // three, and empty text none.
    std::size_t at = 0;
    while (at < text.size()) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                  : text.size();
        std::string_view line = text.substr(at, end - at);
        // Just one CR goes, also from a last line that has no LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        visit(line);
        at = end + 1;
    }
}

std::vector<std::uint64_t> sortedLineHashes(std::string_view text)
{
    std::vector<std::uint64_t> hashes;
    hashes.reserve(text.size() / 32);
    const std::hash<std::string_view> hash;
    forEachLine(text, [&](std::string_view line) { hashes.push_back(hash(line)); });
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

} // namespace

LineMultiset::LineMultiset(std::string_view text) : m_hashes(sortedLineHashes(text)) {}

LineChanges LineMultiset::changesFrom(std::string_view other) const
{
    // Both sorted: walking them side by side pairs equal lines; what is left over on either
    // side is what changed.
    const std::vector<std::uint64_t> theirs = sortedLineHashes(other);
    std::uint64_t matched = 0;
    auto mine = m_hashes.begin();
    auto their = theirs.begin();
    while (mine != m_hashes.end() && their != theirs.end()) {
        if (*mine < *their) {
            ++mine;
        } else if (*their < *mine) {
            ++their;
        } else {
            // Equal hashes pair one for one, so repeats count: 5,5,9 against 5,7 matches once,
            // giving 2 added and 1 removed.
            ++matched;
            ++mine;
            ++their;
        }
    }
    return {m_hashes.size() - matched, theirs.size() - matched};
}

} // namespace trellowind
