#pragma once

#include <array>
#include <optional>
#include <QString>
#include <QtGlobal>
#include <string>
#include <string_view>

namespace trellowind {

// Why an entry of a list was not taken into the block.
enum class SkipReason
{
    InvalidName, // empty, too long, a bad character or a bad label
    Address,     // an address where a name belongs
    Reserved,    // localhost and its kin: blocking them breaks the machine
    NotBlocking, // a hosts line that maps the name to some other address
    Rule,        // an adblock rule other than a plain `||name^`
};
inline constexpr std::size_t kSkipReasonCount = 5;

// How many entries were skipped, by reason: every skipped entry is counted and can be shown.
class SkipCounts
{
public:
    void add(SkipReason reason, qint64 n = 1) { m_counts[std::size_t(reason)] += n; }
    qint64 of(SkipReason reason) const { return m_counts[std::size_t(reason)]; }
    qint64 total() const;
    // "3 invalid names, 1 address" style; empty when nothing was skipped.
    QString describe() const;

private:
    std::array<qint64, kSkipReasonCount> m_counts{};
};

// Checks one name taken from a list and lowers it into `lowered`: one trailing dot is dropped
// (a fully qualified name), ASCII letters are lowered, and the name must be at most 253 bytes
// of labels of 1 to 63 letters, digits, hyphens or underscores, no label starting or ending
// with a hyphen. Returns why the name is skipped, or nothing when it is taken.
std::optional<SkipReason> checkListName(std::string_view raw, std::string& lowered);

// checkListName() for a name a list blocks: a name without a dot (a bare top-level domain, a
// single label) blocks nothing a person wants blocked, and is skipped as invalid.
std::optional<SkipReason> checkBlockName(std::string_view raw, std::string& lowered);

// Fewer than a tenth of a list's entries gave a name: a list that is likely no blocklist at all
// (a filter list of page rules, a list of web addresses). The note its result line carries
// ("only 4% of its lines are names: is this a blocklist?"); empty when the share is larger.
QString fewNamesNote(qint64 taken, const SkipCounts& skipped);

} // namespace trellowind
