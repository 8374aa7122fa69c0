/*
 * Compares cell text by the locale's rules without regard to case, answering plain ASCII from a
 * table of one-byte ranks where that gives the collator's order. The constructor's steps depend on
 * each other: the collator is configured, buildRanks() derives the table from it, and
 * probesAgree() tests the table against it to set m_fastPath. compare() then walks the ranks and
 * turns to collatorCompare() when it meets a byte of rank 0, which marks a character outside the
 * table.
 */
#include "edit/Collation.h"

#include "hosts/CellText.h"

#include <algorithm>
#include <vector>

namespace trellowind {

namespace {

// The bytes the fast path knows: TAB and the printable ASCII characters.
bool fastByte(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c <= 0x7e);
}

// Reduces a result to -1, 0 or 1, so that answers from different comparisons can be tested for
// equality.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

HostsCollation::HostsCollation(const QLocale& locale) : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits must count one by one ("10" before "9"), since a rank per character cannot express
    // the value of a number.
    m_collator.setNumericMode(false);
    m_collator.setIgnorePunctuation(false);
    buildRanks();
    m_fastPath = probesAgree();
}

int HostsCollation::collatorCompare(std::string_view a, std::string_view b) const
{
    return sign(m_collator.compare(decodeCell(a), decodeCell(b)));
}

void HostsCollation::buildRanks()
{
    std::vector<unsigned char> chars;
    for (int c = 0; c < 128; ++c) {
        if (fastByte(static_cast<unsigned char>(c)))
            chars.push_back(static_cast<unsigned char>(c));
    }
    // Static storage for the one-character views made below; a view of the lambda's own parameter
    // would dangle once it returned.
    static const std::array<char, 128> bytes = [] {
        std::array<char, 128> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<char>(i);
        return all;
    }();
    auto text = [](unsigned char c) { return std::string_view(&bytes[c], 1); };
    std::stable_sort(chars.begin(), chars.end(), [&](unsigned char x, unsigned char y) {
        return collatorCompare(text(x), text(y)) < 0;
    });
    // Equal characters (a letter and its capital) share a rank; ranks start at 1.
    std::uint8_t rank = 0;
    // If the collator puts "a" and "A" together before "b", they get ranks such as 11, 11 and 12.
    // There are 96 characters at most, so the ranks fit in a byte.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || collatorCompare(text(chars[i - 1]), text(chars[i])) != 0)
            ++rank;
        m_rank[chars[i]] = rank;
    }
}

// Keys of two texts compare bytewise as compare() would by rank. After false the key is only
// partly filled and must not be used. m_fastPath is not consulted, so true alone does not promise
// the collator's order.
bool HostsCollation::rankKey(std::string_view text, std::string& key) const
{
    key.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t r = m_rank[static_cast<unsigned char>(text[i])];
        if (r == 0)
            return false;
        key[i] = static_cast<char>(r);
    }
    return true;
}

bool HostsCollation::fastText(std::string_view text) const
{
    if (!m_fastPath)
        return false;
    for (char c : text) {
        if (m_rank[static_cast<unsigned char>(c)] == 0)
            return false;
    }
    return true;
}

bool HostsCollation::probesAgree() const
{
    // A tailoring that reads two characters as one element (Danish "aa", Czech "ch",
    // Hungarian "cs") moves that pair away from where its first character puts it: probe
    // every pair of letters and digits against its neighbours by rank.
    std::vector<unsigned char> byRank;
    for (int c = 0; c < 128; ++c) {
        if (fastByte(static_cast<unsigned char>(c)))
            byRank.push_back(static_cast<unsigned char>(c));
    }
    std::sort(byRank.begin(), byRank.end(),
              [this](unsigned char x, unsigned char y) { return m_rank[x] < m_rank[y]; });
    auto after = [&](unsigned char c) -> int {
        for (unsigned char d : byRank) {
            if (m_rank[d] > m_rank[c])
                return d;
        }
        return -1;
    };
    // The list ascends by rank, so the last match is the nearest lower one, whereas after() can
    // stop at its first.
    auto before = [&](unsigned char c) -> int {
        int found = -1;
        for (unsigned char d : byRank) {
            if (m_rank[d] < m_rank[c])
                found = d;
        }
        return found;
    };
    std::vector<std::string> probes;
    std::string key;
    std::string other;
    auto agrees = [&](const std::string& x, const std::string& y) {
        rankKey(x, key);
        rankKey(y, other);
        return sign(key.compare(other)) == collatorCompare(x, y);
    };
    for (int x = 0; x < 128; ++x) {
        const auto cx = static_cast<unsigned char>(x);
        const bool letterOrDigit = (x >= 'a' && x <= 'z') || (x >= '0' && x <= '9');
        if (!letterOrDigit)
            continue;
        for (int y = 0; y < 128; ++y) {
            const auto cy = static_cast<unsigned char>(y);
            if (!((y >= 'a' && y <= 'z') || (y >= '0' && y <= '9')))
                continue;
            const std::string pair{char(cx), char(cy)};
            // With alphabetical ranks, "ch" is tested against "c", "d", "ci", "cg" and "cha". A
            // Czech collator puts "ch" after "d" while the ranks put it before, and that one
            // mismatch turns the fast path off for all text.
            probes = {std::string(1, char(cx))};
            if (const int n = after(cx); n >= 0)
                probes.push_back(std::string(1, char(n)));
            if (const int n = after(cy); n >= 0)
                probes.push_back(std::string{char(cx), char(n)});
            if (const int n = before(cy); n >= 0)
                probes.push_back(std::string{char(cx), char(n)});
            probes.push_back(std::string{char(cx), char(cy), 'a'});
            for (const std::string& probe : probes) {
                if (!agrees(pair, probe))
                    return false;
            }
        }
    }
    return true;
}

int HostsCollation::compare(std::string_view a, std::string_view b) const
{
    if (m_fastPath) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t ra = m_rank[static_cast<unsigned char>(a[i])];
            const std::uint8_t rb = m_rank[static_cast<unsigned char>(b[i])];
            // The collator gets both texts whole, not just the remainder, because it may weigh
            // characters in context.
            if (ra == 0 || rb == 0)
                return collatorCompare(a, b);
            if (ra != rb)
                return ra < rb ? -1 : 1;
        }
        // Equal so far: the rest of the longer one decides, if it is all on the fast path.
        const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
        for (char c : rest) {
            if (m_rank[static_cast<unsigned char>(c)] == 0)
                return collatorCompare(a, b);
        }
        // With every shared position equal, the shorter text comes first: "ab" before "abc".
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return collatorCompare(a, b);
}

} // namespace trellowind
