#include "hosts/Text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // An empty view may have no data at all, and memchr must never be given a null pointer.
    if (text.empty())
        return text;
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (!nul)
        return text;
    return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

namespace {

// The first CR or LF at or after `from`; `size` when there is none. Lines are short, so the
// bytes are tested sixteen at a time rather than with a search call per break character.
std::size_t findLineBreak(const char* data, std::size_t from, std::size_t size)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r')
            return i;
    }
    return size;
}

} // namespace

std::size_t LineSplitter::findBreak()
{
    return findLineBreak(m_text.data(), m_pos, m_text.size());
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
    if (text.empty())
        return 0;
    // A line ends at every LF and at every CR that no LF follows; a last line without a
    // break counts too. Sixteen bytes are tested at a time.
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t breaks = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each byte lane counts down by one per break; the lanes are summed before any can wrap.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 17 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 17 <= n; ++round, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i ends =
                _mm_or_si128(_mm_cmpeq_epi8(block, lf),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(block, cr)));
            lanes = _mm_sub_epi8(lanes, ends);
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i + 1 < n; ++i)
        breaks += p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
    // The last byte ends a line either way: as a break, or as the end of a line without one.
    return breaks + 1;
}

void tabsToBlanks(char* data, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time and without a branch per byte: a blocklist has a tab on most
    // lines, at no place a branch predictor could learn.
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= size; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(data + i);
        const __m128i block = _mm_loadu_si128(at);
        const __m128i isTab = _mm_cmpeq_epi8(block, tab);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_andnot_si128(isTab, block), _mm_and_si128(isTab, blank)));
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\t')
            data[i] = ' ';
    }
}

std::string lineBreaksToBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows stands for the pair
        out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
    }
    return out;
}

} // namespace trellowind
