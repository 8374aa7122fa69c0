#include "lists/ListNames.h"

#include <algorithm>
#include <QStringList>

namespace trellowind {

namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// Digits and dots only (an IPv4 address or a piece of one), or hex digits, colons and dots
// with at least one colon (an IPv6 address).
bool looksLikeAddress(std::string_view name)
{
    const bool dotted = std::all_of(name.begin(), name.end(),
                                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (dotted)
        return true;
    if (name.find(':') == std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    });
}

// Names the machine itself answers to: a list that blocks them cuts the machine off itself.
bool isReservedName(std::string_view name)
{
    if (name.size() > 21 || (name[0] != 'l' && name[0] != 'b' && name[0] != 'i' && name[0] != 'w'))
        return false; // none of them: most names end here
    static constexpr std::string_view reserved[] = {
        "localhost",     "localhost.localdomain", "local",        "broadcasthost",
        "ip6-localhost", "ip6-loopback",          "ip6-localnet", "ip6-mcastprefix",
        "ip6-allnodes",  "ip6-allrouters",        "ip6-allhosts", "localdomain",
        "wpad"};
    return std::find(std::begin(reserved), std::end(reserved), name) != std::end(reserved);
}

} // namespace

qint64 SkipCounts::total() const
{
    qint64 sum = 0;
    for (const qint64 n : m_counts)
        sum += n;
    return sum;
}

QString SkipCounts::describe() const
{
    static const char* const words[kSkipReasonCount][2] = {
        {"invalid name", "invalid names"},
        {"address in place of a name", "addresses in place of a name"},
        {"reserved name", "reserved names"},
        {"line with another address", "lines with another address"},
        {"other adblock rule", "other adblock rules"}};
    QStringList parts;
    for (std::size_t i = 0; i < kSkipReasonCount; ++i) {
        if (m_counts[i] > 0)
            parts << QString::number(m_counts[i]) + u' ' +
                         QString::fromLatin1(words[i][m_counts[i] == 1 ? 0 : 1]);
    }
    return parts.join(u", "_qs);
}

std::optional<SkipReason> checkListName(std::string_view raw, std::string& lowered)
{
    if (!raw.empty() && raw.back() == '.')
        raw.remove_suffix(1);
    if (raw.empty() || raw.size() > 253)
        return SkipReason::InvalidName;
    lowered.assign(raw);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    if (looksLikeAddress(lowered))
        return SkipReason::Address;
    if (!std::all_of(lowered.begin(), lowered.end(), isNameByte))
        return SkipReason::InvalidName;
    std::size_t start = 0;
    while (start <= lowered.size()) {
        std::size_t dot = lowered.find('.', start);
        if (dot == std::string::npos)
            dot = lowered.size();
        const std::size_t length = dot - start;
        if (length == 0 || length > 63 || lowered[start] == '-' || lowered[dot - 1] == '-')
            return SkipReason::InvalidName;
        start = dot + 1;
    }
    if (isReservedName(lowered))
        return SkipReason::Reserved;
    return std::nullopt;
}

} // namespace trellowind
