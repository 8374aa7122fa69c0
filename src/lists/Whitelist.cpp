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

} // namespace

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
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        start = end + 1;
        const std::string_view bare = trimmed(line);
        if (bare.size() > 2 && bare.starts_with("*.")) {
            list.m_wildcards.emplace(lowered(bare.substr(2)), std::string(line));
        } else if (exactLines && !line.empty()) {
            list.m_exact.emplace(line);
            list.m_exactLowered.emplace(lowered(line), std::string(line));
        }
    }
    return list;
}

std::optional<std::string> Whitelist::coveringLine(std::string_view name) const
{
    if (const auto it = m_exact.find(name); it != m_exact.end())
        return *it;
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
