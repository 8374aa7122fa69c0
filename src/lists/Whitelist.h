#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trellowind {

// The whitelist file read for the managed block and for "why": a line "*.example.com" covers
// example.com and every name under it, without regard to letter case; any other line covers
// the one name it spells. Every reader of whitelist.txt goes through names(), so the window's
// commands, the CLI and the update agree on which lines count.
class Whitelist
{
public:
    // The names of a whitelist text in file order: each line without the blanks and control
    // characters around it; blank lines and "#" comment lines give none. The text ends at its
    // first NUL byte, as a hosts file does.
    static std::vector<std::string_view> names(std::string_view text);
    // A "*.example.com" name: it covers names, it spells none.
    static bool isWildcard(std::string_view name)
    {
        return name.size() > 2 && name.starts_with("*.");
    }

    static Whitelist parse(std::string_view text);
    // Only the `*.` lines, for a caller that matches the exact lines itself: a whitelist of
    // many exact lines would otherwise be held twice over.
    static Whitelist parseWildcards(std::string_view text);

    // The whitelist line, as written, that lets `name` through: an exact line first, then the
    // `*.` line of the longest suffix. Exact lines match byte for byte, blanks around them aside;
    // `name` comes lowered from a list, so an exact line matches it also when only its letter
    // case differs.
    std::optional<std::string> coveringLine(std::string_view name) const;
    bool covers(std::string_view name) const { return coveringLine(name).has_value(); }

    // Only the `*.` lines, for the commands that keep today's whole-line match for the others.
    std::optional<std::string> coveringWildcard(std::string_view name) const;

    bool empty() const { return m_exact.empty() && m_wildcards.empty(); }

private:
    static Whitelist parse(std::string_view text, bool exactLines);
    // Looked up by std::string_view: a check of two million names allocates nothing.
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Map = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

    Map m_exact;        // the name -> the line
    Map m_exactLowered; // lowered -> the line
    Map m_wildcards;    // lowered suffix -> the line
};

} // namespace trellowind
