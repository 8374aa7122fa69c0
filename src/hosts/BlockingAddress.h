#pragma once

#include "hosts/Text.h"

#include <cstddef>
#include <string_view>

namespace trellowind {

// The two addresses a host is blocked with: a name mapped to either leads nowhere. Every
// command that finds, rewrites or swaps them matches them whole, never as part of a longer
// text: 127.0.0.1 is not found in 127.0.0.10, in 10.127.0.0.1 or in the host name
// 127.0.0.1.nip.io, and 0.0.0.0 not in 10.0.0.0.
inline constexpr std::string_view kLoopbackBlock = "127.0.0.1";
inline constexpr std::string_view kUnspecifiedBlock = "0.0.0.0";

inline bool isBlockingAddress(std::string_view address)
{
    return address == kLoopbackBlock || address == kUnspecifiedBlock;
}

// The other of the two; empty for an address that is neither.
inline std::string_view otherBlockingAddress(std::string_view address)
{
    if (address == kLoopbackBlock)
        return kUnspecifiedBlock;
    if (address == kUnspecifiedBlock)
        return kLoopbackBlock;
    return {};
}

// Digits and dots continue an address; anything else ends it.
inline bool isAddressByte(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Whether the `size` bytes at `at` of `text` stand as a whole address: no digit or dot
// directly before or after them.
inline bool standsWhole(std::string_view text, std::size_t at, std::size_t size)
{
    const std::size_t end = at + size;
    return (at == 0 || !isAddressByte(text[at - 1])) &&
           (end >= text.size() || !isAddressByte(text[end]));
}

// A line's address field: its first run of bytes above 32 (blanks, tabs and control bytes
// separate fields, as trimming removes them). Empty for a blank line.
inline std::string_view addressField(std::string_view line)
{
    std::size_t begin = 0;
    while (begin < line.size() && static_cast<unsigned char>(line[begin]) <= 32)
        ++begin;
    std::size_t end = begin;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > 32)
        ++end;
    return line.substr(begin, end - begin);
}

// The address field of a line whose comment is already cut off, when it is exactly one of
// the two blocking addresses: the line is a blocking entry. Empty otherwise: the line is
// not one, whatever addresses its other fields hold.
inline std::string_view blockingAddressField(std::string_view line)
{
    const std::string_view field = addressField(line);
    return isBlockingAddress(field) ? field : std::string_view();
}

// What follows `field`, a view into `line`, in that line.
inline std::string_view afterField(std::string_view line, std::string_view field)
{
    return line.substr(std::size_t(field.data() + field.size() - line.data()));
}

// The names every system maps to its own loopback interface (`localhost`, `ip6-loopback`,
// ...). A row for one of them is the machine's own plumbing, not a blocked host: commands
// that move or remove blocking entries leave it alone.
inline bool isLoopbackName(std::string_view name)
{
    for (const std::string_view loopback :
         {"localhost", "localhost.localdomain", "local", "broadcasthost"}) {
        if (equalsIgnoreAsciiCase(name, loopback))
            return true;
    }
    return name.size() > 4 && equalsIgnoreAsciiCase(name.substr(0, 4), "ip6-");
}

// Whether a row is a loopback row: its first host name (the Host cell, or the text after the
// address field of a line) is a loopback name.
inline bool isLoopbackHost(std::string_view host)
{
    return isLoopbackName(addressField(host));
}

// Whether a line (its comment already cut off) is a blocking entry: its address field is one of
// the two blocking addresses and its first host is no loopback name.
inline std::string_view blockingEntryAddress(std::string_view line)
{
    const std::string_view field = blockingAddressField(line);
    return field.empty() || isLoopbackHost(afterField(line, field)) ? std::string_view() : field;
}

// The blocking address of a hosts file, chosen from what its rows use: the one of the two that
// more blocking entries use; without blocking entries, or with as many on each, the address of
// the last loopback row that uses one of the two. Blocklists put `127.0.0.1 localhost` above
// hundreds of thousands of `0.0.0.0` entries, so the loopback row alone would name the wrong
// one.
struct BlockingAddressTally
{
    std::size_t loopbackBlock = 0;           // blocking entries on 127.0.0.1
    std::size_t unspecifiedBlock = 0;        // blocking entries on 0.0.0.0
    std::string_view lastLoopbackRowAddress; // 127.0.0.1 or 0.0.0.0; empty: no such row

    // Counts one row, its Address and Host cells.
    void add(std::string_view address, std::string_view host)
    {
        if (!isBlockingAddress(address))
            return;
        if (isLoopbackHost(host))
            lastLoopbackRowAddress = address == kLoopbackBlock ? kLoopbackBlock : kUnspecifiedBlock;
        else if (address == kLoopbackBlock)
            ++loopbackBlock;
        else
            ++unspecifiedBlock;
    }
    // `later`'s rows come after this tally's.
    void join(const BlockingAddressTally& later)
    {
        loopbackBlock += later.loopbackBlock;
        unspecifiedBlock += later.unspecifiedBlock;
        if (!later.lastLoopbackRowAddress.empty())
            lastLoopbackRowAddress = later.lastLoopbackRowAddress;
    }
    // Empty when neither rule names one.
    std::string_view blockingAddress() const
    {
        if (loopbackBlock > unspecifiedBlock)
            return kLoopbackBlock;
        if (unspecifiedBlock > loopbackBlock)
            return kUnspecifiedBlock;
        return lastLoopbackRowAddress;
    }
};

} // namespace trellowind
