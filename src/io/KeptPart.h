#pragma once

#include "common/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace trellowind {

// Whole lines of a file, as byte offsets: [begin, end).
struct ByteRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
};

// A part of a file that its commands leave alone (the hosts file's managed block, which only
// an update writes): they read the file without it, and every write whose WritePolicy names
// it puts it back at the end, as it is on disk at that moment, inside the same safe write.
class KeptPart
{
public:
    virtual ~KeptPart() = default;
    // Where the part is in `text` (read from the file); an empty range when it has none. An
    // error (ErrorKind::Refused) when it cannot be told apart from the rest: nothing may then
    // be written, since which lines are whose would be a guess.
    virtual Result<ByteRange> find(std::string_view text) const = 0;
    // The bytes that go after what a write of `target` was given: the part as it is in the
    // file now (`target` has symbolic links resolved), led by a line break when
    // `writtenEndsLine` is false. Empty when the file has no such part.
    virtual Result<std::string> tail(const std::string& target, bool writtenEndsLine) = 0;
};

// Takes the part off `data` in place, moving what follows it forward; the new size.
inline Result<std::size_t> takeKeptPartOff(const KeptPart& kept, char* data, std::size_t size)
{
    const Result<ByteRange> found = kept.find(std::string_view(data, size));
    if (!found)
        return found.error();
    if (found->empty() || found->end > size)
        return size;
    const std::size_t after = size - found->end;
    if (after > 0)
        std::char_traits<char>::move(data + found->begin, data + found->end, after);
    return found->begin + after;
}

} // namespace trellowind
