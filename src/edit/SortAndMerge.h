#pragma once

#include "common/ByteBuffer.h"
#include "common/Result.h"
#include "hosts/HostTable.h"
#include "io/SafeFileWriter.h"

#include <cstdint>
#include <functional>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

class HostsCollation;

// The address every blocking entry is written with when the last load found no localhost
// row on a blocking address: entries are never written without one.
inline constexpr std::string_view kFallbackLocalhost = "127.0.0.1";

// The address entries are written with: the localhost address, or the fallback without one.
inline std::string_view entryAddress(std::string_view localhostAddress)
{
    return localhostAddress.empty() ? kFallbackLocalhost : localhostAddress;
}

// The normaliser's result: the localhost line, then the kept lines sorted and without
// duplicates. A rewritten entry is stored as its host only; it is written as the localhost
// address, a TAB and that host. The lines point into the input text, which must outlive the
// result, or into `storage`.
class SortedHosts
{
public:
    // 24 bytes: a large list holds one per line.
    struct Line
    {
        // The first ranks of a rewritten entry's host, seven bits each (13 in all), for a
        // quick sort that seldom has to read the host itself.
        std::uint64_t key;
        std::uint32_t keyTail;
        std::uint32_t offset; // into the input text, or into `storage` (a flag in `tag`)
        std::uint32_t size;
        std::uint32_t tag; // the order it was added in, and flags
    };

    std::string localhostAddress;
    std::string_view input;
    // The bytes `input` lies in, when the result holds them itself.
    ByteBuffer owned;
    std::string storage;
    std::vector<Line, DefaultInitAllocator<Line>> lines;

    std::string_view text(const Line& line) const;
    // Every line to write, the localhost line and the empty line after it included.
    std::vector<std::string> render() const;
    Status write(const QString& path, const QString& rescueDir, const WritePolicy& policy) const;
    // The bytes write() writes.
    void renderText(ByteBuffer& out) const;
    // The lines of the written text, as a load counts them.
    std::size_t lineCount() const { return lines.empty() ? 1 : lines.size() + 2; }

private:
    template <typename Sink> bool emit(Sink& sink) const;
};

// Turns hosts file text into the canonical blocklist shape: entries whose address field is
// exactly 127.0.0.1 or 0.0.0.0 (once the comment is cut) are rewritten as `localhostAddress`,
// TAB, host; other lines stay as they are; comment and blank lines go; lines equal under
// `collation` are kept once, sorted; the localhost line comes first and an empty line after
// it. `progress` hears how many lines are done. A text too large to number its lines or bytes
// in 32 bits is an error.
Result<SortedHosts>
sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                 const HostsCollation& collation,
                 const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// sortAndMergeText() over `text`, which lies in `owned`: the result keeps the bytes.
Result<SortedHosts>
sortAndMergeTextOf(std::string_view text, ByteBuffer owned, std::string_view localhostAddress,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// sortAndMergeText() over the text the table file form holds for `table`, without writing it:
// the lines are read from the table's own buffer, which the result then keeps, and the table's
// rows are freed before the sort.
Result<SortedHosts>
sortAndMergeTable(HostTable table, std::string_view localhostAddress,
                  const HostsCollation& collation,
                  const std::function<void(std::size_t done, std::size_t total)>& progress = {});

} // namespace trellowind
