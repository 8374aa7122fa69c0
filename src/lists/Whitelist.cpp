#include "lists/Whitelist.h"

#include "hosts/Text.h"

namespace trellowind {

namespace {

bool hasUpper(std::string_view text)
{
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z')
            return true;
    }
    return false;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Calls `take(name, line)` for each line that names something: `name` is the line without
// the blanks and control characters around it. A trailing blank left in a hand-edited line
// would otherwise match no host at all, and a "# note" line would be put back as a host.
template <typename Take> void forEachName(std::string_view text, Take take)
{
    LineSplitter splitter(untilNul(text));
    std::string_view line;
    while (splitter.next(line)) {
        const std::string_view name = trimmed(line);
        if (!name.empty() && !name.starts_with('#'))
            take(name, line);
    }
}

} // namespace

std::vector<std::string_view> Whitelist::names(std::string_view text)
{
    std::vector<std::string_view> out;
    forEachName(text, [&out](std::string_view name, std::string_view) { out.push_back(name); });
    return out;
}

Whitelist Whitelist::parse(std::string_view text)
{
    return parse(text, true);
}

Whitelist Whitelist::parseWildcards(std::string_view text)
{
    return parse(text, false);
}

Whitelist Whitelist::parse(std::string_view text, bool exactLines)
{
    Whitelist list;
    // Each name maps to its line as written, which is what "why" quotes.
    forEachName(text, [&](std::string_view name, std::string_view line) {
        if (isWildcard(name)) {
            list.m_wildcards.emplace(lowered(name.substr(2)), std::string(line));
        } else if (exactLines) {
            list.m_exact.emplace(std::string(name), std::string(line));
            list.m_exactLowered.emplace(lowered(name), std::string(line));
        }
    });
    return list;
}

std::optional<std::string> Whitelist::coveringLine(std::string_view name) const
{
    if (const auto it = m_exact.find(name); it != m_exact.end())
        return it->second;
    // Names from a list are lowered already: only a mixed-case name needs a lowered copy.
    std::string copy;
    const std::string_view low = hasUpper(name) ? std::string_view(copy = lowered(name)) : name;
    if (const auto it = m_exactLowered.find(low); it != m_exactLowered.end())
        return it->second;
    return coveringWildcard(name);
}

std::optional<std::string> Whitelist::coveringWildcard(std::string_view name) const
{
    if (m_wildcards.empty())
        return std::nullopt;
    // The name itself, then each suffix after a dot: the longest suffix is tried first.
    std::string copy;
    std::string_view view = hasUpper(name) ? std::string_view(copy = lowered(name)) : name;
    for (;;) {
        if (const auto it = m_wildcards.find(view); it != m_wildcards.end())
            return it->second;
        const std::size_t dot = view.find('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        view.remove_prefix(dot + 1);
    }
}

} // namespace trellowind
