#include "lists/Whitelist.h"

#include "hosts/Text.h"

namespace trellowind {

namespace {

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
        } else if (!line.empty()) {
            list.m_exact.emplace(line);
            list.m_exactLowered.emplace(lowered(line), std::string(line));
        }
    }
    return list;
}

std::optional<std::string> Whitelist::coveringLine(std::string_view name) const
{
    if (const auto it = m_exact.find(std::string(name)); it != m_exact.end())
        return *it;
    if (const auto it = m_exactLowered.find(lowered(name)); it != m_exactLowered.end())
        return it->second;
    return coveringWildcard(name);
}

std::optional<std::string> Whitelist::coveringWildcard(std::string_view name) const
{
    if (m_wildcards.empty())
        return std::nullopt;
    // The name itself, then each suffix after a dot: the longest suffix is tried first.
    std::string rest = lowered(name);
    std::string_view view = rest;
    for (;;) {
        if (const auto it = m_wildcards.find(std::string(view)); it != m_wildcards.end())
            return it->second;
        const std::size_t dot = view.find('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        view.remove_prefix(dot + 1);
    }
}

} // namespace trellowind
