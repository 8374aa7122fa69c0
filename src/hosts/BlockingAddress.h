#pragma once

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

} // namespace trellowind
