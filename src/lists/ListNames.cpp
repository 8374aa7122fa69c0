#include "lists/ListNames.h"

#include <algorithm>
#include <QStringList>

namespace trellowind {

namespace {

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
    // One pass lowers the name and notes all that the checks below ask of it: this runs for
    // every entry of every list.
    lowered.resize(raw.size());
    char* out = lowered.data();
    bool dotted = true;    // digits and dots only: an IPv4 address or a piece of one
    bool hexColons = true; // hex digits, colons and dots only: with a colon, an IPv6 address
    bool colon = false;
    bool nameBytes = true; // letters, digits, hyphens, underscores and dots only
    bool labels = true;    // 1 to 63 bytes each, no hyphen at either end
    std::size_t labelStart = 0;
    auto endLabel = [&](std::size_t end) {
        const std::size_t length = end - labelStart;
        if (length == 0 || length > 63 || out[labelStart] == '-' || out[end - 1] == '-')
            labels = false;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        out[i] = c;
        if (c == '.') {
            endLabel(i);
            labelStart = i + 1;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        dotted = dotted && digit;
        if (c == ':')
            colon = true;
        else
            hexColons = hexColons && (digit || (c >= 'a' && c <= 'f'));
        nameBytes = nameBytes && ((c >= 'a' && c <= 'z') || digit || c == '-' || c == '_');
    }
    endLabel(raw.size());
    if (dotted || (colon && hexColons))
        return SkipReason::Address;
    if (!nameBytes || !labels)
        return SkipReason::InvalidName;
    if (isReservedName(lowered))
        return SkipReason::Reserved;
    return std::nullopt;
}

} // namespace trellowind
