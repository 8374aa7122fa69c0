#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trellowind {

// Hosts files are 8-bit text that passes through unchanged: these helpers work on bytes and
// never decode.

inline bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view text);

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// The text ends at its first NUL byte: nothing after it is read.
std::string_view untilNul(std::string_view text);

// Splits text into lines at CR LF, a lone CR or a lone LF. A final line break adds no empty
// line and an empty text gives no lines. The caller cuts the text at NUL first.
class LineSplitter
{
public:
    explicit LineSplitter(std::string_view text) : m_text(text) {}

    // Returns false when no line is left.
    bool next(std::string_view& line);
    // Offset in the text of the line that next() returned last.
    std::size_t lineOffset() const { return m_lineOffset; }

private:
    std::size_t findBreak();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lineOffset = 0;
};

std::size_t countLines(std::string_view text);

// Turns every TAB into a blank.
void tabsToBlanks(char* data, std::size_t size);

// A cell's text with every line break (CR LF, a lone CR or a lone LF) and every NUL made one
// blank: either would end the row, or the whole text, when the file is read again.
std::string lineBreaksToBlanks(std::string_view text);

} // namespace trellowind
