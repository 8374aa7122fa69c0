#pragma once

#include "common/Result.h"
#include "lists/Whitelist.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

// The two marker lines of the managed block. The end marker carries the block's entry count
// and a CRC-32 of its lines, so an update can tell a block it wrote from one changed by hand.
inline constexpr std::string_view kBlockBeginMarker =
    "# >>> Trellowind lists: rewritten by every update; keep your own lines outside";
inline constexpr std::string_view kBlockEndMarkerPrefix = "# <<< Trellowind lists end";

// Where the block stands in a hosts file, as byte offsets of whole lines (line breaks
// included): [begin, end) is replaced by an update, everything else is the person's own.
struct BlockPlace
{
    bool found = false;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The lines of [begin, end) that an update did not write: moved out below the block.
    std::vector<std::string> foreignLines;
    // What an update must tell the person about the block it found (a lost marker, lines
    // added inside); empty for a block as the last update left it.
    QStringList notes;
};

// Finds the block. Refuses (ErrorKind::Refused) a file with more than one begin or end
// marker, or an end marker before the begin marker, since which lines are the person's is
// then a guess. A lost marker is found again from the other one: by the count and checksum
// the end marker carries, else by the run of entries in the block's own form next to it.
// A line of a damaged block that the new block writes again ("address name", `name` one of
// `newNames`, sorted) is not counted as foreign.
Result<BlockPlace> findManagedBlock(std::string_view hostsText,
                                    const std::vector<std::string_view>& newNames = {},
                                    std::string_view address = {});

// The union of the lists' names, each once, sorted, less those the whitelist covers. The
// views point where `names` pointed: the lists read must outlive them.
std::vector<std::string_view> blockNames(std::vector<std::string_view> names,
                                         const Whitelist& whitelist);

// The block's text: the begin marker, "address name" for every name, the end marker, each
// line ended by `lineBreak`.
std::string blockText(const std::vector<std::string_view>& sortedNames, std::string_view address,
                      std::string_view lineBreak);

struct BlockRewrite
{
    std::string text;
    QStringList notes;  // what the person is told; empty when the old block was intact
    qsizetype kept = 0; // lines found inside the old block that were kept below it
};

// The hosts file with its block replaced wholly by one of `sortedNames` (from blockNames()),
// or, without a block, with one added at the end. Every byte outside the old block stays as it
// was; lines found inside it that an update did not write are kept, right below the new block.
// With no names, the block and its markers are removed.
Result<BlockRewrite> rewriteManagedBlock(std::string_view hostsText,
                                         const std::vector<std::string_view>& sortedNames,
                                         std::string_view address);

// Takes the rewritten hosts file in pieces, in order; returns false to stop (a failed write).
using TextSink = std::function<bool(std::string_view piece)>;

struct BlockWrite
{
    QStringList notes;     // as BlockRewrite's
    qsizetype kept = 0;    // as BlockRewrite's
    std::size_t size = 0;  // at least the bytes handed to the sink (a little more is counted)
    std::string endMarker; // the end marker line written, without its line break; empty: none
};

// rewriteManagedBlock() without the text in memory: the same bytes go to `sink` in pieces of
// a few hundred KiB (the person's own lines before and after the block in one piece each), so
// an update can stream the file into its writer. Fails when the sink says stop; the sink's
// owner knows why.
Result<BlockWrite> writeManagedBlock(std::string_view hostsText,
                                     const std::vector<std::string_view>& sortedNames,
                                     std::string_view address, const TextSink& sink);

// Whether rewriteManagedBlock() would give back `hostsText` byte for byte, with nothing to
// tell: the block is intact and holds exactly these names, so there is nothing to write.
Result<bool> managedBlockIsCurrent(std::string_view hostsText,
                                   const std::vector<std::string_view>& sortedNames,
                                   std::string_view address);

// Whether `hostsText` holds exactly one block, with "\n" line breaks, ending in the line
// `endMarker`, whose entries still match the count and checksum that marker carries: the block
// as an update wrote it. A few passes over the bytes, no per-line work: for an update whose
// inputs are known to be those the block was built from. False means only "not known to be".
bool managedBlockUnchanged(std::string_view hostsText, std::string_view endMarker);
// Reads exactly `size` bytes at `offset` into `into`; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, char* into, std::size_t size)>;
// managedBlockUnchanged() of a text of `size` bytes read through `readAt` in pieces of
// `pieceBytes`, never held whole: for a hosts file that the window's table already holds.
bool managedBlockUnchanged(std::uint64_t size, const ReadAt& readAt, std::string_view endMarker,
                           std::size_t pieceBytes = std::size_t(1) << 20);
// The entry count an end marker line carries.
std::optional<std::size_t> endMarkerCount(std::string_view endMarker);
// The first end marker line of `hostsText`, without its line break; empty: none.
std::string_view endMarkerLine(std::string_view hostsText);

// The person's own lines: the file without its block (lines added inside it kept in place of
// it), for the whole-file commands that must not touch the block.
Result<std::string> ownText(std::string_view hostsText);

} // namespace trellowind
