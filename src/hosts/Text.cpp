#include "hosts/Text.h"

#include <algorithm>
#include <cstring>

namespace trellowind {

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view untilNul(std::string_view text)
{
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (!nul)
        return text;
    return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

std::size_t LineSplitter::findBreak()
{
    const char* data = m_text.data();
    const std::size_t size = m_text.size();
    // The next LF is remembered so that a file of lone CRs is not rescanned for every line.
    if (!m_nextLfKnown || m_nextLf < m_pos) {
        m_nextLfKnown = true;
        const void* lf = std::memchr(data + m_pos, '\n', size - m_pos);
        m_nextLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
    }
    const void* cr = std::memchr(data + m_pos, '\r', m_nextLf - m_pos);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : m_nextLf;
}

bool LineSplitter::next(std::string_view& line)
{
    if (m_pos >= m_text.size())
        return false;
    const std::size_t end = findBreak();
    line = m_text.substr(m_pos, end - m_pos);
    m_lineOffset = m_pos;
    m_pos = end;
    if (m_pos < m_text.size()) {
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')
            m_pos += 2;
        else
            m_pos += 1;
    }
    return true;
}

std::size_t countLines(std::string_view text)
{
    LineSplitter splitter(text);
    std::string_view line;
    std::size_t count = 0;
    while (splitter.next(line))
        ++count;
    return count;
}

} // namespace trellowind
