#include "edit/LineChanges.h"

#include <cstring>

namespace trellowind {

namespace {

template <typename Visit> void forEachLine(std::string_view text, Visit visit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                  : text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        visit(line);
        at = end + 1;
    }
}

} // namespace

LineMultiset::LineMultiset(std::string_view text)
{
    forEachLine(text, [&](std::string_view line) {
        ++m_counts[line];
        ++m_total;
    });
}

LineChanges LineMultiset::changesFrom(std::string_view other) const
{
    // Lines of `other` matched against this text's counts; what is left over on either side
    // is what changed.
    std::unordered_map<std::string_view, std::int64_t> used;
    used.reserve(m_counts.size());
    std::uint64_t unmatched = 0;
    std::uint64_t matched = 0;
    forEachLine(other, [&](std::string_view line) {
        const auto mine = m_counts.find(line);
        if (mine != m_counts.end()) {
            std::int64_t& taken = used[line];
            if (taken < mine->second) {
                ++taken;
                ++matched;
                return;
            }
        }
        ++unmatched;
    });
    return {m_total - matched, unmatched};
}

} // namespace trellowind
