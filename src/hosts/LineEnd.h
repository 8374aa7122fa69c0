#pragma once

#include <string_view>

namespace trellowind {

// How a text file ends its lines. Linux files end them with LF; a file brought over from
// Windows ends them with CR LF. Every write keeps the ends the file already has, so that
// neither kind of file is turned into the other behind the person's back.
enum class LineEnd
{
    Lf,
    CrLf
};

inline std::string_view lineEndText(LineEnd end)
{
    return end == LineEnd::CrLf ? std::string_view("\r\n") : std::string_view("\n");
}

// The ends `text` uses, told by its first line break; LF for a text without one (a new file).
inline LineEnd lineEndOf(std::string_view text)
{
    const std::size_t nl = text.find('\n');
    return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? LineEnd::CrLf
                                                                          : LineEnd::Lf;
}

} // namespace trellowind
