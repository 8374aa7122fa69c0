#include "lists/ManagedBlock.h"

#include "hosts/BlockingAddress.h"
#include "hosts/LineEnd.h"
#include "lists/ListNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace trellowind {

namespace {

// The lines of a text by their first bytes only: a hosts file with a block of two million
// entries costs one offset a line, not a copy of every line's place and text.
// One line of a text as a byte range, found from its neighbour: the block is looked for in one
// pass over a file of a million lines without a table of them.
struct Line
{
    std::size_t begin = 0; // first byte
    std::size_t end = 0;   // past the line break
};

Line lineFrom(std::string_view text, std::size_t start)
{
    const std::size_t nl = text.find('\n', start);
    return {start, nl == std::string_view::npos ? text.size() : nl + 1};
}

// The line before the one starting at `begin` (> 0).
Line lineBefore(std::string_view text, std::size_t begin)
{
    const std::size_t nl = begin >= 2 ? text.rfind('\n', begin - 2) : std::string_view::npos;
    return {nl == std::string_view::npos ? 0 : nl + 1, begin};
}

// Without the line break and a carriage return before it.
std::string_view bodyOf(std::string_view text, Line line)
{
    std::string_view body = text.substr(line.begin, line.end - line.begin);
    if (body.ends_with('\n'))
        body.remove_suffix(1);
    if (body.ends_with('\r'))
        body.remove_suffix(1);
    return body;
}

std::string_view leftTrimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// What findManagedBlock() takes for a begin marker: a line that starts with it.
constexpr std::string_view kBeginMarkerStart =
    kBlockBeginMarker.substr(0, 22); // "# >>> Trellowind lists"

bool isBeginMarker(std::string_view line)
{
    return leftTrimmed(line).starts_with(kBeginMarkerStart);
}

bool isEndMarker(std::string_view line)
{
    return leftTrimmed(line).starts_with(kBlockEndMarkerPrefix);
}

// Checksum of lines as the block writes them: each line and one "\n".
class LineSum
{
public:
    void add(std::string_view line)
    {
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size()));
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>("\n"), 1);
        ++m_count;
    }
    unsigned long crc() const { return m_crc; }
    std::size_t count() const { return m_count; }

private:
    unsigned long m_crc = crc32(0, nullptr, 0);
    std::size_t m_count = 0;
};

// LineSum's checksum of bytes that are whole lines each ended by a plain "\n", in one pass.
std::string bytesSum(std::string_view bytes)
{
    unsigned long crc = crc32(0, nullptr, 0);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, std::size_t(1) << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(piece));
        at += piece;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
    return hex;
}

// The count and checksum an end marker carries, when it still carries them.
bool parseEndMarker(std::string_view line, std::size_t& count, std::string& check)
{
    line = leftTrimmed(line);
    const std::string_view rest = line.substr(std::min(line.size(), kBlockEndMarkerPrefix.size()));
    unsigned long long n = 0;
    char hex[9] = {};
    const std::string copy(rest);
    if (std::sscanf(copy.c_str(), ": %llu entries, check %8[0-9a-f]", &n, hex) != 2)
        return false;
    count = std::size_t(n);
    check = hex;
    return true;
}

// "address name" exactly as the block writes it: one blocking address, one space, a valid
// lowercase name.
bool isBlockEntry(std::string_view line)
{
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !isBlockingAddress(line.substr(0, space)))
        return false;
    const std::string_view name = line.substr(space + 1);
    std::string lowered;
    return !checkListName(name, lowered) && lowered == name;
}

// Only for a message: counts the lines before it.
QString lineNumber(std::string_view text, Line line)
{
    return QString::number(
        std::count(text.begin(), text.begin() + std::ptrdiff_t(line.begin), '\n') + 1);
}

} // namespace

Result<BlockPlace> findManagedBlock(std::string_view hostsText,
                                    const std::vector<std::string_view>& newNames,
                                    std::string_view address)
{
    std::vector<Line> begins, ends;
    for (std::size_t start = 0; start < hostsText.size();) {
        const Line line = lineFrom(hostsText, start);
        const std::string_view body = bodyOf(hostsText, line);
        if (isBeginMarker(body))
            begins.push_back(line);
        else if (isEndMarker(body))
            ends.push_back(line);
        start = line.end;
    }
    BlockPlace place;
    if (begins.empty() && ends.empty())
        return place;
    if (begins.size() > 1 || ends.size() > 1)
        return makeError(u"The hosts file holds more than one managed block marker (line "_qs +
                             lineNumber(hostsText, begins.size() > 1 ? begins[1] : ends[1]) +
                             u"): remove the extra marker lines by hand, then update again"_qs,
                         ErrorKind::Refused);
    if (!begins.empty() && !ends.empty() && ends[0].begin < begins[0].begin)
        return makeError(
            u"The managed block's end marker (line "_qs + lineNumber(hostsText, ends[0]) +
                u") stands before its begin marker (line "_qs + lineNumber(hostsText, begins[0]) +
                u"): put them in order by hand, then update again"_qs,
            ErrorKind::Refused);

    Line first;           // the block's first line, marker included
    Line last;            // its last line, marker included
    bool checked = false; // the lines are exactly what an update wrote
    std::size_t count = 0;
    std::string check;
    const bool hasSum = !ends.empty() && parseEndMarker(bodyOf(hostsText, ends[0]), count, check);
    auto sumMatches = [&](std::size_t from, std::size_t to) { // entries of the bytes [from, to)
        if (!hasSum)
            return false;
        const std::string_view entries = hostsText.substr(from, to - from);
        if (entries.find('\r') == std::string_view::npos) {
            // Every line of [from, to) ends in "\n" (`to` starts a line) and holds no "\r":
            // the bytes are the lines as they are summed, so one call sums them all.
            if (std::size_t(std::ranges::count(entries, '\n')) != count)
                return false;
            return check == bytesSum(entries);
        }
        LineSum sum;
        for (std::size_t start = from; start < to && sum.count() <= count;) {
            const Line line = lineFrom(hostsText, start);
            sum.add(bodyOf(hostsText, line));
            start = line.end;
        }
        if (sum.count() != count)
            return false;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08lx", sum.crc() & 0xffffffffUL);
        return check == hex;
    };
    const auto isEntry = [&](Line line) { return isBlockEntry(bodyOf(hostsText, line)); };

    if (!begins.empty() && !ends.empty()) {
        first = begins[0];
        last = ends[0];
        checked = sumMatches(first.end, last.begin);
    } else if (ends.empty()) {
        first = begins[0];
        last = first;
        while (last.end < hostsText.size() && isEntry(lineFrom(hostsText, last.end)))
            last = lineFrom(hostsText, last.end);
        place.notes << u"The managed block's end marker is missing: the block was taken to end "
                       u"at line "_qs +
                           lineNumber(hostsText, last) + u", where its entries end"_qs;
    } else {
        last = ends[0];
        if (hasSum) {
            Line entry = last;
            std::size_t back = 0;
            for (; back < count && entry.begin > 0; ++back)
                entry = lineBefore(hostsText, entry.begin);
            if (back == count && sumMatches(entry.begin, last.begin)) {
                // The block is whole; only its first line was lost, and it is no one's own line.
                place.notes << u"The managed block's begin marker was missing; it was put back"_qs;
                place.found = true;
                place.begin = count == 0 ? last.begin : entry.begin;
                place.end = last.end;
                return place;
            }
        }
        first = last;
        while (first.begin > 0 && isEntry(lineBefore(hostsText, first.begin)))
            first = lineBefore(hostsText, first.begin);
        place.notes << u"The managed block's begin marker is missing: the block was taken to "
                       u"start at line "_qs +
                           lineNumber(hostsText, first) + u", where its entries start"_qs;
    }
    place.found = true;
    place.begin = first.begin;
    place.end = last.end;
    if (checked)
        return place;

    // Changed by hand or found again without a checksum: whatever the new block will not
    // write again is kept, so no line of the person's is lost.
    auto rewritten = [&](std::string_view text) {
        if (address.empty() || !text.starts_with(address) || text.size() <= address.size() ||
            text[address.size()] != ' ')
            return false;
        const std::string_view name = text.substr(address.size() + 1);
        return std::binary_search(newNames.begin(), newNames.end(), name);
    };
    for (std::size_t start = first.begin; start < last.end;) {
        const Line line = lineFrom(hostsText, start);
        start = line.end;
        const std::string_view text = bodyOf(hostsText, line);
        if (isBeginMarker(text) || isEndMarker(text) ||
            text.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        if (!rewritten(text))
            place.foreignLines.emplace_back(text);
    }
    if (!begins.empty() && !ends.empty())
        place.notes << u"The managed block was changed by hand since the last update"_qs;
    return place;
}

std::vector<std::string_view> blockNames(std::vector<std::string_view> names,
                                         const Whitelist& whitelist)
{
    // Sorted by a key that holds the first eight bytes in place: most comparisons end there,
    // without a read of the name from wherever its list holds it.
    struct Key
    {
        std::uint64_t prefix;
        std::string_view name;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (const std::string_view name : names) {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
        keys.push_back({prefix, name});
    }
    names = {}; // its memory goes before the sort needs more
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.name < b.name;
    });
    std::vector<std::string_view> out;
    out.reserve(keys.size());
    for (const Key& key : keys) {
        if (!out.empty() && out.back() == key.name)
            continue;
        if (!whitelist.empty() && whitelist.covers(key.name))
            continue;
        out.push_back(key.name);
    }
    return out;
}

namespace {

std::size_t blockSize(const std::vector<std::string_view>& sortedNames, std::string_view address,
                      std::string_view lineBreak)
{
    std::size_t size = kBlockBeginMarker.size() + 80;
    for (const std::string_view name : sortedNames)
        size += address.size() + 1 + name.size() + lineBreak.size();
    return size;
}

// The block goes out in pieces of about this size: large enough that the sink is called
// rarely, small enough to stay in the cache while its checksum is taken.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;

// Hands the block to `sink` in pieces; false when the sink said stop.
bool streamBlock(const std::vector<std::string_view>& sortedNames, std::string_view address,
                 std::string_view lineBreak, const TextSink& sink, std::string* endMarker = nullptr)
{
    // Filled through a pointer, a line at a time: two million lines are written here, and a
    // string's append would check and grow its size four times a line.
    std::string piece(kPieceBytes + 512, '\0');
    std::size_t used = 0;
    auto put = [&](std::string_view bytes) {
        if (used + bytes.size() > piece.size())
            piece.resize(used + bytes.size());
        std::memcpy(piece.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
    };
    put(kBlockBeginMarker);
    put(lineBreak);
    unsigned long crc = crc32(0, nullptr, 0);
    // With "\n" line breaks the entries are written exactly as they are summed, so a piece's
    // entries are summed in one call; "\r\n" lines are summed one by one without the "\r".
    const bool plainBreaks = lineBreak == "\n";
    std::size_t entriesFrom = used;
    auto sumPiece = [&] {
        if (plainBreaks)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data() + entriesFrom),
                        uInt(used - entriesFrom));
    };
    for (const std::string_view name : sortedNames) {
        if (used >= kPieceBytes) {
            sumPiece();
            if (!sink(std::string_view(piece.data(), used)))
                return false;
            used = 0;
            entriesFrom = 0;
        }
        const std::size_t start = used;
        const std::size_t lineSize = address.size() + 1 + name.size() + lineBreak.size();
        if (used + lineSize > piece.size())
            piece.resize(used + lineSize);
        char* out = piece.data() + used;
        std::memcpy(out, address.data(), address.size());
        out += address.size();
        *out++ = ' ';
        std::memcpy(out, name.data(), name.size());
        out += name.size();
        if (!plainBreaks) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data() + start),
                        uInt(std::size_t(out - piece.data()) - start));
            crc = crc32(crc, reinterpret_cast<const Bytef*>("\n"), 1);
        }
        std::memcpy(out, lineBreak.data(), lineBreak.size());
        used += lineSize;
    }
    sumPiece();
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
    std::string marker(kBlockEndMarkerPrefix);
    marker.append(": ")
        .append(std::to_string(sortedNames.size()))
        .append(" entries, check ")
        .append(hex);
    if (endMarker)
        *endMarker = marker;
    put(marker);
    put(lineBreak);
    return sink(std::string_view(piece.data(), used));
}

} // namespace

std::string blockText(const std::vector<std::string_view>& sortedNames, std::string_view address,
                      std::string_view lineBreak)
{
    std::string text;
    text.reserve(blockSize(sortedNames, address, lineBreak));
    streamBlock(sortedNames, address, lineBreak, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

Result<BlockWrite> writeManagedBlock(std::string_view hostsText,
                                     const std::vector<std::string_view>& sortedNames,
                                     std::string_view address, const TextSink& sink)
{
    const Result<BlockPlace> found = findManagedBlock(hostsText, sortedNames, address);
    if (!found)
        return found.error();
    const BlockPlace& place = *found;
    const std::string_view lineBreak = lineEndText(lineEndOf(hostsText));

    BlockWrite out;
    out.notes = place.notes;
    std::string kept;
    for (const std::string& line : place.foreignLines)
        kept.append(line).append(lineBreak);
    out.kept = qsizetype(place.foreignLines.size());
    if (out.kept > 0)
        out.notes << (out.kept == 1
                          ? u"1 line found inside the managed block was kept below it: check it"_qs
                          : QString::number(out.kept) +
                                u" lines found inside the managed block were kept below it: "
                                u"check them"_qs);
    const bool writeBlock = !sortedNames.empty();
    out.size = writeBlock ? blockSize(sortedNames, address, lineBreak) : 0;
    const Error stopped = makeError(u"The rewritten hosts file could not be written"_qs);

    std::string_view before = hostsText;
    std::string_view after;
    std::string_view lastLineBreak;
    if (!place.found) {
        // The last line of the person's own gets its line break, so the block starts a line.
        if (!hostsText.empty() && !hostsText.ends_with('\n') && writeBlock)
            lastLineBreak = lineBreak;
    } else {
        before = hostsText.substr(0, place.begin);
        after = hostsText.substr(place.end);
    }
    out.size += before.size() + lastLineBreak.size() + kept.size() + after.size();
    for (const std::string_view piece : {before, lastLineBreak}) {
        if (!piece.empty() && !sink(piece))
            return stopped;
    }
    if (writeBlock && !streamBlock(sortedNames, address, lineBreak, sink, &out.endMarker))
        return stopped;
    for (const std::string_view piece : {std::string_view(kept), after}) {
        if (!piece.empty() && !sink(piece))
            return stopped;
    }
    return out;
}

namespace {

// Where `needle` is, when it occurs exactly once in `text`.
std::optional<std::size_t> onlyOccurrence(std::string_view text, std::string_view needle)
{
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos || text.find(needle, at + 1) != std::string_view::npos)
        return std::nullopt;
    return at;
}

bool startsLine(std::string_view text, std::size_t at)
{
    return at == 0 || text[at - 1] == '\n';
}

} // namespace

std::optional<std::size_t> endMarkerCount(std::string_view endMarker)
{
    std::size_t count = 0;
    std::string check;
    if (!parseEndMarker(endMarker, count, check))
        return std::nullopt;
    return count;
}

std::string_view endMarkerLine(std::string_view hostsText)
{
    const std::size_t at = hostsText.find(kBlockEndMarkerPrefix);
    if (at == std::string_view::npos)
        return {};
    std::string_view line = hostsText.substr(at, hostsText.find('\n', at) - at);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

bool managedBlockUnchanged(std::string_view hostsText, std::string_view endMarker)
{
    std::size_t count = 0;
    std::string check;
    if (!parseEndMarker(endMarker, count, check) || endMarker.find('\n') != std::string_view::npos)
        return false;
    // Exactly one of each marker anywhere, not only at a line's start: a second one, however
    // indented, would make the full reading refuse or see another block.
    // The shortened begin marker findManagedBlock() also takes counts as one.
    const std::optional<std::size_t> begin = onlyOccurrence(hostsText, kBeginMarkerStart);
    const std::optional<std::size_t> end = onlyOccurrence(hostsText, kBlockEndMarkerPrefix);
    if (!begin || !end || *end < *begin || !startsLine(hostsText, *begin) ||
        !startsLine(hostsText, *end) ||
        hostsText.substr(*begin, kBlockBeginMarker.size()) != kBlockBeginMarker)
        return false;
    const std::size_t entriesFrom = *begin + kBlockBeginMarker.size() + 1;
    if (entriesFrom > *end || hostsText[entriesFrom - 1] != '\n')
        return false;
    const std::string_view markerLine = hostsText.substr(*end, endMarker.size() + 1);
    if (markerLine.size() != endMarker.size() + 1 || !markerLine.starts_with(endMarker) ||
        markerLine.back() != '\n')
        return false;
    const std::string_view entries = hostsText.substr(entriesFrom, *end - entriesFrom);
    if (std::size_t(std::ranges::count(entries, '\n')) != count)
        return false;
    // "\n" lines are summed as they stand; a "\r" in them makes the sum differ, so a file with
    // "\r\n" breaks always takes the full reading.
    return check == bytesSum(entries);
}

bool managedBlockUnchanged(std::uint64_t size, const ReadAt& readAt, std::string_view endMarker,
                           std::size_t pieceBytes)
{
    std::size_t count = 0;
    std::string check;
    if (!parseEndMarker(endMarker, count, check) ||
        endMarker.find('\n') != std::string_view::npos || pieceBytes == 0)
        return false;
    pieceBytes = std::min(pieceBytes, std::size_t(1) << 30); // one crc32() call a piece
    // First pass: where each marker occurs, as onlyOccurrence() and startsLine() tell of the
    // whole text. Each piece is searched behind the last bytes of the one before, so a
    // marker cut by a piece's end is found too, once. Any line findManagedBlock() takes for a
    // begin marker counts, the shortened ones too: a second one makes the block one it
    // refuses, never one that is already so.
    const std::string_view needles[2] = {kBeginMarkerStart, kBlockEndMarkerPrefix};
    std::uint64_t found[2] = {0, 0};
    int seen[2] = {0, 0};
    bool lineStart[2] = {false, false};
    const std::size_t keep = std::max(needles[0].size(), needles[1].size()) - 1;
    std::string window; // the kept bytes of the last piece, then the new piece
    std::size_t kept = 0;
    char before = '\n'; // the byte before the window's first; the text's first starts a line
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(pieceBytes, size - at));
        window.resize(kept + n);
        if (!readAt(at, window.data() + kept, n))
            return false;
        const std::uint64_t windowStart = at - kept;
        for (int k = 0; k < 2; ++k) {
            for (std::size_t p = window.find(needles[k]); p != std::string::npos;
                 p = window.find(needles[k], p + 1)) {
                if (p + needles[k].size() <= kept)
                    continue; // wholly in the kept bytes: found with the last piece
                if (++seen[k] > 1)
                    return false;
                found[k] = windowStart + p;
                lineStart[k] = (p == 0 ? before : window[p - 1]) == '\n';
            }
        }
        at += n;
        const std::size_t nextKept = std::min(keep, window.size());
        if (window.size() > nextKept)
            before = window[window.size() - nextKept - 1];
        window.erase(0, window.size() - nextKept);
        kept = nextKept;
    }
    const std::uint64_t begin = found[0];
    const std::uint64_t end = found[1];
    if (seen[0] != 1 || seen[1] != 1 || end < begin || !lineStart[0] || !lineStart[1])
        return false;
    const std::uint64_t entriesFrom = begin + kBlockBeginMarker.size() + 1;
    std::string beginLine(kBlockBeginMarker.size() + 1, '\0');
    if (entriesFrom > end || !readAt(begin, beginLine.data(), beginLine.size()) ||
        std::string_view(beginLine).substr(0, kBlockBeginMarker.size()) != kBlockBeginMarker ||
        beginLine.back() != '\n')
        return false;
    if (end + endMarker.size() + 1 > size)
        return false;
    std::string markerLine(endMarker.size() + 1, '\0');
    if (!readAt(end, markerLine.data(), markerLine.size()) || !markerLine.starts_with(endMarker) ||
        markerLine.back() != '\n')
        return false;
    // Second pass: the entries' count and checksum, as bytesSum() takes them.
    unsigned long crc = crc32(0, nullptr, 0);
    std::size_t lines = 0;
    std::string piece;
    for (std::uint64_t at = entriesFrom; at < end;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(pieceBytes, end - at));
        piece.resize(n);
        if (!readAt(at, piece.data(), n))
            return false;
        lines += std::size_t(std::ranges::count(piece, '\n'));
        if (lines > count)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(n));
        at += n;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
    return lines == count && check == hex;
}

Result<BlockRewrite> rewriteManagedBlock(std::string_view hostsText,
                                         const std::vector<std::string_view>& sortedNames,
                                         std::string_view address)
{
    BlockRewrite out;
    bool reserved = false;
    Result<BlockWrite> written =
        writeManagedBlock(hostsText, sortedNames, address, [&](std::string_view piece) {
            if (!reserved) {
                // The first piece comes after the whole size is known: one allocation.
                out.text.reserve(hostsText.size() + blockSize(sortedNames, address, "\r\n"));
                reserved = true;
            }
            out.text.append(piece);
            return true;
        });
    if (!written)
        return written.error();
    out.notes = std::move(written->notes);
    out.kept = written->kept;
    return out;
}

Result<bool> managedBlockIsCurrent(std::string_view hostsText,
                                   const std::vector<std::string_view>& sortedNames,
                                   std::string_view address)
{
    std::size_t at = 0;
    bool differs = false;
    const Result<BlockWrite> compared =
        writeManagedBlock(hostsText, sortedNames, address, [&](std::string_view piece) {
            differs = hostsText.substr(at, piece.size()) != piece;
            at += piece.size();
            return !differs;
        });
    if (differs)
        return false;
    if (!compared)
        return compared.error();
    return at == hostsText.size() && compared->notes.isEmpty() && compared->kept == 0;
}

Result<std::string> ownText(std::string_view hostsText)
{
    const Result<BlockRewrite> without = rewriteManagedBlock(hostsText, {}, kUnspecifiedBlock);
    if (!without)
        return without.error();
    return without->text;
}

} // namespace trellowind
