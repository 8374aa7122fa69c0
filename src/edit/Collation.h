#pragma once

#include <array>
#include <cstdint>
#include <QCollator>
#include <QLocale>
#include <string_view>

namespace trellowind {

// The order and the sameness of hosts file lines: the user locale's case-insensitive
// collation, one comparison for both. Lines are bytes; they are decoded only to be compared
// (UTF-8 where valid, Latin-1 otherwise).
//
// Most lines are plain ASCII. For them each character stands for one collation element of
// the locale, so comparing their ranks one by one gives the collator's answer at a fraction
// of its cost. The ranks are read off the collator itself, and the fast path is used only
// when probes show that the locale has no tailoring that joins ASCII characters (as Danish
// "aa" or Czech "ch" do).
class HostsCollation
{
public:
    explicit HostsCollation(const QLocale& locale = QLocale());

    // Negative, zero or positive, as the collator orders a and b.
    int compare(std::string_view a, std::string_view b) const;
    // The collator's own answer, without the fast path.
    int collatorCompare(std::string_view a, std::string_view b) const;

    bool fastPathEnabled() const { return m_fastPath; }
    // The rank of an ASCII byte on the fast path; 0 for bytes that take the slow path.
    std::uint8_t rank(unsigned char c) const { return m_rank[c]; }
    // Writes the ranks of `text` to `key` when every byte has one; false otherwise.
    bool rankKey(std::string_view text, std::string& key) const;
    // True when the fast path is on and every byte of `text` has a rank.
    bool fastText(std::string_view text) const;

private:
    void buildRanks();
    bool probesAgree() const;

    QCollator m_collator;
    std::array<std::uint8_t, 256> m_rank{};
    bool m_fastPath = false;
};

} // namespace trellowind
