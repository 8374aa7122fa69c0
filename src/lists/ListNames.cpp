#include "lists/ListNames.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

namespace {

// What each byte allows of a name, for checkListName(): a name is all of these that every one
// of its bytes allows. A dot allows everything, since the labels are checked on their own.
enum ByteClass : std::uint8_t
{
    kDottedByte = 1,   // a digit or a dot: an IPv4 address or a piece of one
    kHexColonByte = 2, // a hex digit, a colon or a dot: with a colon, an IPv6 address
    kNameByte = 4,     // a letter, a digit, a hyphen, an underscore or a dot
    kColonByte = 8,    // a colon
};

struct ByteTables
{
    std::array<char, 256> lower{};
    std::array<std::uint8_t, 256> classes{};
};

constexpr ByteTables makeByteTables()
{
    ByteTables t;
    for (int b = 0; b < 256; ++b) {
        char c = char(b);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        t.lower[std::size_t(b)] = c;
        std::uint8_t k = 0;
        if (c == '.')
            k = kDottedByte | kHexColonByte | kNameByte;
        else if (c >= '0' && c <= '9')
            k = kDottedByte | kHexColonByte | kNameByte;
        else if (c >= 'a' && c <= 'f')
            k = kHexColonByte | kNameByte;
        else if ((c >= 'g' && c <= 'z') || c == '-' || c == '_')
            k = kNameByte;
        else if (c == ':')
            k = kHexColonByte | kColonByte;
        t.classes[std::size_t(b)] = k;
    }
    return t;
}

constexpr ByteTables kByteTables = makeByteTables();

// Labels of 1 to 63 bytes each, none starting or ending with a hyphen.
bool labelsValid(std::string_view name)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::size_t length = end - start;
        if (length == 0 || length > 63 || name[start] == '-' || name[end - 1] == '-')
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

} // namespace

std::optional<SkipReason> checkListName(std::string_view raw, std::string& lowered)
{
    if (!raw.empty() && raw.back() == '.')
        raw.remove_suffix(1);
    if (raw.empty() || raw.size() > 253)
        return SkipReason::InvalidName;
    // One pass by table lowers the name and notes what its bytes allow: this runs for every
    // entry of every list.
    lowered.resize(raw.size());
    char* out = lowered.data();
    std::uint8_t all = kDottedByte | kHexColonByte | kNameByte;
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        out[i] = kByteTables.lower[b];
        const std::uint8_t k = kByteTables.classes[b];
        all &= k;
        any |= k;
    }
    if ((all & kDottedByte) || ((any & kColonByte) && (all & kHexColonByte)))
        return SkipReason::Address;
    if (!(all & kNameByte) || !labelsValid(lowered))
        return SkipReason::InvalidName;
    if (isReservedName(lowered))
        return SkipReason::Reserved;
    return std::nullopt;
}

std::optional<SkipReason> checkBlockName(std::string_view raw, std::string& lowered)
{
    if (const auto skip = checkListName(raw, lowered))
        return skip;
    if (lowered.find('.') == std::string::npos)
        return SkipReason::InvalidName;
    return std::nullopt;
}

QString fewNamesNote(qint64 taken, const SkipCounts& skipped)
{
    const qint64 entries = taken + skipped.total();
    if (taken <= 0 || taken * 10 >= entries)
        return {};
    const qint64 percent = taken * 100 / entries;
    return (percent == 0 ? u"fewer than 1%"_qs : u"only "_qs + QString::number(percent) + u'%') +
           u" of its lines are names: is this a blocklist?"_qs;
}

} // namespace trellowind
