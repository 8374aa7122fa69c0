#pragma once

#include "common/ByteBuffer.h"
#include "common/Result.h"
#include "hosts/HostTable.h"
#include "hosts/LineEnd.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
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
// address, a TAB and that host. The lines point into `owned`, the text they were read from,
// which the normaliser may have rewritten in place.
class SortedHosts
{
public:
    // Twelve bytes, as a table row is: a sort of a table turns its rows into these in place,
    // so that a million lines need no second index beside the text.
    struct Line
    {
        // A rewritten entry whose host the quick path ranks (most lines of a blocklist):
        // the ranks of its first nine bytes, top bit clear; its length lies in the four bytes
        // before its text. Any other line: the top bit set, its flags and its length.
        std::uint32_t keyHigh;
        std::uint32_t keyLow;
        std::uint32_t offset; // into `owned`

        std::uint64_t key() const { return std::uint64_t(keyHigh) << 32 | keyLow; }
        void setKey(std::uint64_t key)
        {
            keyHigh = static_cast<std::uint32_t>(key >> 32);
            keyLow = static_cast<std::uint32_t>(key);
        }
    };
    static_assert(sizeof(Line) == sizeof(HostTable::Row));

    // The line records, in a block of their own or in the block of the rows they were read
    // from.
    class Lines
    {
    public:
        Lines() = default;
        explicit Lines(std::size_t count);
        explicit Lines(HostTable::Rows rows);

        Line* begin() { return data(); }
        Line* end() { return data() + m_size; }
        const Line* begin() const { return data(); }
        const Line* end() const { return data() + m_size; }
        Line& operator[](std::size_t i) { return data()[i]; }
        const Line& operator[](std::size_t i) const { return data()[i]; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void shrink(std::size_t count) { m_size = std::min(m_size, count); }
        // Room for `count` records; those past the old size are not set. Pages of room that
        // no record is written to are never touched.
        void resize(std::size_t count);
        Line* data();
        const Line* data() const;

    private:
        HostTable::Rows m_rows; // the rows' block the records took over, if they did
        std::vector<Line, DefaultInitAllocator<Line>> m_own;
        std::size_t m_size = 0;
    };

    std::string localhostAddress; // the address every blocking entry is written with
    // The localhost line's address: the file's loopback row's, which the entries' address
    // does not change; empty: `localhostAddress`.
    std::string loopbackAddress;
    LineEnd lineEnd = LineEnd::Lf;
    ByteBuffer owned;
    Lines lines;

    const std::string& localhostLineAddress() const
    {
        return loopbackAddress.empty() ? localhostAddress : loopbackAddress;
    }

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
// exactly 127.0.0.1 or 0.0.0.0 (once the comment is cut) and whose host is no loopback name
// (isLoopbackName) are rewritten as `localhostAddress`, TAB, host; other lines stay as they
// are; comment and blank lines go; lines equal under `collation` are kept once, sorted; the
// localhost line comes first and an empty line after it. `progress` hears how many lines are done.
// A text of 4 GB or more is an error.
Result<SortedHosts>
sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                 const HostsCollation& collation,
                 const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// sortAndMergeText() over `text`, which lies in `owned`: the result keeps the bytes, and
// rewrites them where it reads them.
Result<SortedHosts>
sortAndMergeTextOf(std::string_view text, ByteBuffer owned, std::string_view localhostAddress,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// More text for sortAndMergePieces(), read only once the pieces' lines are: it is put into the
// buffer from the offset given, where their packed text ends, so that it takes the room the
// packing freed. Returns the text whose lines to read (in the buffer, from that offset).
using MoreText = std::function<Result<std::string_view>(ByteBuffer& buffer, std::size_t at)>;

// sortAndMergeText() over the lines of each of `pieces` in turn, all lying in `owned`, which
// the result keeps and rewrites, then over the lines of `more`, when given; `moreBytes` is a
// bound of its size that room for its records is kept for. A line whose address field
// (before any comment) is `readdressed` counts as a merge writes it, with `localhostAddress`
// in that field's place: only the length of a short localhost line, which drops it, can tell.
Result<SortedHosts>
sortAndMergePieces(ByteBuffer owned, const std::vector<std::string_view>& pieces,
                   std::string_view localhostAddress, std::string_view readdressed,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress = {},
                   const MoreText& more = {}, std::size_t moreBytes = 0);

// sortAndMergeText() over the text the table file form holds for `table`, without writing it:
// the lines are read from the table's own buffer, which the result then keeps, and the line
// records take the place of the table's rows.
Result<SortedHosts>
sortAndMergeTable(HostTable table, std::string_view localhostAddress,
                  const HostsCollation& collation,
                  const std::function<void(std::size_t done, std::size_t total)>& progress = {});

} // namespace trellowind
