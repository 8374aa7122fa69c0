#include "edit/SortAndMerge.h"

#include "edit/Collation.h"
#include "hosts/BlockingAddress.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

namespace trellowind {

namespace {

using Line = SortedHosts::Line;

constexpr std::uint32_t kRewritten = 1u << 31; // written as the localhost address, TAB, text
constexpr std::uint32_t kFast = 1u << 30;      // every byte has a rank on the fast path
constexpr std::uint32_t kStored = 1u << 29;    // the text lies in `storage`
constexpr std::uint32_t kOrderMask = kStored - 1;
constexpr std::string_view kLocalhost = "localhost";
constexpr std::size_t kKeyRanks = 9;
constexpr std::size_t kKeyTailRanks = 4;
// Below this many lines a second thread costs more than it saves.
constexpr std::size_t kParallelSortLines = 1u << 16;
// Below this much text a second parsing thread costs more than it saves.
constexpr std::size_t kParallelParseBytes = 1u << 22;

bool containsLocalhostIgnoringCase(std::string_view s)
{
    for (std::size_t i = 0; i + kLocalhost.size() <= s.size(); ++i) {
        if (equalsIgnoreAsciiCase(s.substr(i, kLocalhost.size()), kLocalhost))
            return true;
    }
    return false;
}

// Compares lines as the collation compares the text they are written as. On the fast path
// it walks two rank sequences; the localhost address before a rewritten entry's host is
// common to all of them, so two rewritten entries compare by their hosts alone.
class LineOrder
{
public:
    LineOrder(const HostsCollation& collation, std::string_view prefix, const SortedHosts& hosts)
        : m_collation(collation), m_prefix(prefix), m_hosts(hosts)
    {}

    int compare(const Line& a, const Line& b) const
    {
        if (!(a.tag & b.tag & kFast))
            return m_collation.collatorCompare(full(a), full(b));
        if (a.tag & b.tag & kRewritten) {
            if (a.key != b.key)
                return a.key < b.key ? -1 : 1;
            if (a.keyTail != b.keyTail)
                return a.keyTail < b.keyTail ? -1 : 1;
            return rankCompare(
                m_hosts.text(a), m_hosts.text(b),
                std::min<std::size_t>(kKeyRanks + kKeyTailRanks, std::min(a.size, b.size)));
        }
        // A rewritten entry is written as the prefix and its host: compare the pieces in
        // place rather than joining them for every comparison.
        const std::string_view none;
        return compareJoined((a.tag & kRewritten) ? m_prefix : none, m_hosts.text(a),
                             (b.tag & kRewritten) ? m_prefix : none, m_hosts.text(b));
    }

    bool less(const Line& a, const Line& b) const
    {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : (a.tag & kOrderMask) < (b.tag & kOrderMask);
    }

    std::string full(const Line& line) const
    {
        std::string text;
        if (line.tag & kRewritten)
            text.append(m_prefix);
        text.append(m_hosts.text(line));
        return text;
    }

    // Ranks run below 128, so nine fit in a word; a shorter host pads with 0, which sorts
    // before every rank as the end of a string sorts before any character.
    void setKey(Line& line, std::string_view host) const
    {
        const auto ranks = [&](std::size_t from, std::size_t count) {
            std::uint64_t key = 0;
            for (std::size_t i = from; i < from + count; ++i) {
                const std::uint64_t rank =
                    i < host.size() ? m_collation.rank(static_cast<unsigned char>(host[i])) : 0;
                key = (key << 7) | rank;
            }
            return key;
        };
        line.key = ranks(0, kKeyRanks);
        line.keyTail = static_cast<std::uint32_t>(ranks(kKeyRanks, kKeyTailRanks));
    }

private:
    // Compares a1 followed by a2 with b1 followed by b2, by ranks.
    int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1,
                      std::string_view b2) const
    {
        const std::string_view as[] = {a1, a2};
        const std::string_view bs[] = {b1, b2};
        std::size_t ia = 0;
        std::size_t ib = 0;
        std::string_view ra = as[0];
        std::string_view rb = bs[0];
        for (;;) {
            while (ra.empty() && ia < 1)
                ra = as[++ia];
            while (rb.empty() && ib < 1)
                rb = bs[++ib];
            if (ra.empty() || rb.empty())
                break;
            const std::size_t n = std::min(ra.size(), rb.size());
            if (const int c = rankCompare(ra.substr(0, n), rb.substr(0, n), 0); c != 0)
                return c;
            ra.remove_prefix(n);
            rb.remove_prefix(n);
        }
        const std::size_t la = a1.size() + a2.size();
        const std::size_t lb = b1.size() + b2.size();
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }

    int rankCompare(std::string_view a, std::string_view b, std::size_t from) const
    {
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t i = from;
        while (i < n) {
            // Equal bytes have equal ranks: skip them eight at a time.
            while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0)
                i += 8;
            while (i < n && a[i] == b[i])
                ++i;
            if (i == n)
                break;
            const auto ra = m_collation.rank(static_cast<unsigned char>(a[i]));
            const auto rb = m_collation.rank(static_cast<unsigned char>(b[i]));
            if (ra != rb)
                return ra < rb ? -1 : 1;
            ++i;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    const HostsCollation& m_collation;
    std::string_view m_prefix;
    const SortedHosts& m_hosts;
};

// The sorted lines point all over the text: reading them in order waits on memory unless
// the text of a line a little further on is asked for early.
constexpr std::size_t kPrefetchAhead = 8;

using Lines = std::vector<Line, DefaultInitAllocator<Line>>;
using LineIt = Lines::iterator;

bool keyed(const Line& line)
{
    return (line.tag & kRewritten) && (line.tag & kFast);
}

bool keyLess(const Line& a, const Line& b)
{
    return a.key != b.key ? a.key < b.key : a.keyTail < b.keyTail;
}

bool sameKey(const Line& a, const Line& b)
{
    return a.key == b.key && a.keyTail == b.keyTail;
}

// Keyed entries are ordered by their keys first, which never reads a host, then each run of
// equal keys by the whole comparison; a run's hosts are read together, while they are in
// the cache. The order is the same as one sort by the whole comparison, because that
// comparison orders different keys as the keys do.
template <typename Less> void sortKeyed(LineIt first, LineIt last, const Less& less)
{
    // A lambda, not the function itself, so that the sort inlines it.
    std::sort(first, last, [](const Line& a, const Line& b) { return keyLess(a, b); });
    for (LineIt run = first; run != last;) {
        LineIt end = run + 1;
        while (end != last && sameKey(*run, *end))
            ++end;
        if (end - run > 1)
            std::sort(run, end, less);
        run = end;
    }
}

constexpr std::size_t kBuckets = 128; // one per first rank
constexpr int kFirstRankShift = 7 * (kKeyRanks - 1);

// Groups keyed entries by their first rank, in place (American flag sort). Returns where
// each bucket starts, and the end.
std::array<std::size_t, kBuckets + 1> bucketByFirstRank(LineIt first, LineIt last)
{
    const auto bucketOf = [](const Line& line) {
        return static_cast<std::size_t>(line.key >> kFirstRankShift);
    };
    std::array<std::size_t, kBuckets + 1> start{};
    for (LineIt it = first; it != last; ++it)
        ++start[bucketOf(*it) + 1];
    for (std::size_t b = 0; b < kBuckets; ++b)
        start[b + 1] += start[b];
    std::array<std::size_t, kBuckets> next{};
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (std::size_t b = 0; b < kBuckets; ++b) {
        while (next[b] < start[b + 1]) {
            Line line = first[std::ptrdiff_t(next[b])];
            for (std::size_t home = bucketOf(line); home != b; home = bucketOf(line))
                std::swap(line, first[std::ptrdiff_t(next[home]++)]);
            first[std::ptrdiff_t(next[b]++)] = line;
        }
    }
    return start;
}

// Keyed entries (most lines of a blocklist) sort apart from the rest and the two lists are
// merged. A large keyed list is split at a sampled median key and its halves sorted on two
// threads; keyed entries never reach the collator, which is not shared between threads.
void sortLines(Lines& lines, const LineOrder& order)
{
    const auto less = [&order](const Line& a, const Line& b) { return order.less(a, b); };
    const LineIt others = std::partition(lines.begin(), lines.end(), keyed);
    const auto keyedCount = static_cast<std::size_t>(others - lines.begin());

    if (keyedCount < kParallelSortLines) {
        sortKeyed(lines.begin(), others, less);
    } else {
        // Bucket by the first rank in place, then sort each bucket: a bucket's records stay
        // in the cache while it sorts, and the buckets are shared between two threads.
        const auto buckets = bucketByFirstRank(lines.begin(), others);
        const auto sortBuckets = [&](std::size_t from, std::size_t to) {
            for (std::size_t b = from; b < to; ++b)
                sortKeyed(lines.begin() + std::ptrdiff_t(buckets[b]),
                          lines.begin() + std::ptrdiff_t(buckets[b + 1]), less);
        };
        std::size_t split = 0;
        while (split < kBuckets && buckets[split + 1] < keyedCount / 2)
            ++split;
        std::thread second;
        if (std::thread::hardware_concurrency() >= 2) {
            try {
                second = std::thread([&] { sortBuckets(split, kBuckets); });
            } catch (const std::system_error&) {
                // No second thread: this one sorts them all.
            }
        }
        sortBuckets(0, second.joinable() ? split : kBuckets);
        if (second.joinable())
            second.join();
    }
    std::sort(others, lines.end(), less);

    // The other lines are few: place each with a binary search, moving the keyed lines
    // after it once, so that comparisons across the two kinds (which build their texts) stay
    // rare.
    const std::vector<Line> rest(others, lines.end());
    LineIt keyedEnd = others;
    LineIt out = lines.end();
    for (auto line = rest.rbegin(); line != rest.rend(); ++line) {
        const LineIt after = std::upper_bound(lines.begin(), keyedEnd, *line, less);
        out = std::move_backward(after, keyedEnd, out);
        *--out = *line;
        keyedEnd = after;
    }
}

// Every offset and length fits 32 bits: the whole text was checked to fit before any line was
// read, and no line, copy or offset is larger than the text.
std::uint32_t narrowed(std::size_t size)
{
    return static_cast<std::uint32_t>(size);
}

const QString kLineTooLong = u"a line of the hosts file is too long"_qs;
const QString kTooManyLines = u"too many lines in the hosts file"_qs;

// Reads one run of whole lines of the input into line records, from `out` on. Entries are
// tagged with their index among this run's entries; the caller numbers them all at the end.
struct ParsedRun
{
    std::size_t lines = 0;
    std::size_t entries = 0;
    bool tooManyEntries = false; // more than a line record can number
};

class LineParser
{
public:
    LineParser(std::string_view input, const HostsCollation& collation, const LineOrder& order,
               bool fastPrefix)
        : m_input(input), m_collation(collation), m_order(order), m_fastPrefix(fastPrefix)
    {}

    ParsedRun parse(std::string_view run, Line* out, std::string& storage,
                    const std::function<void(std::size_t done)>& progress) const
    {
        LineSplitter splitter(run);
        return parseLines([&](std::string_view& line) { return splitter.next(line); }, out, storage,
                          progress);
    }

    // `next` gives each line in turn (false when none is left); every line lies in the input.
    template <typename NextLine>
    ParsedRun parseLines(const NextLine& next, Line* out, std::string& storage,
                         const std::function<void(std::size_t done)>& progress) const
    {
        ParsedRun parsed;
        std::string scratch;
        std::string_view line;
        for (std::size_t k = 0; next(line); ++k) {
            if (parseLine(line, out[parsed.lines], storage, scratch, parsed))
                ++parsed.lines;
            if (progress && (k + 1) % kProgressLines == 0)
                progress(k + 1);
        }
        return parsed;
    }

    static constexpr std::size_t kProgressLines = 4096;

private:
    bool parseLine(std::string_view line, Line& entry, std::string& storage, std::string& scratch,
                   ParsedRun& parsed) const
    {
        std::string_view s = line;
        if (s.size() < 20 && containsLocalhostIgnoringCase(s))
            s = {};
        bool viewOfText = true;
        if (const auto hash = s.find('#'); hash != std::string_view::npos) {
            if (hash + 500 < s.size()) {
                scratch.assign(s.substr(0, hash));
                scratch.append(s.substr(hash + 500));
                s = scratch;
                viewOfText = false;
            } else {
                s = s.substr(0, hash);
            }
        }
        // A blocking entry only when the address field is exactly one of the two addresses;
        // any other line stays as it is.
        if (const std::string_view field = blockingAddressField(s); !field.empty()) {
            std::string_view host =
                trimmed(s.substr(std::size_t(field.data() + field.size() - s.data())));
            // Text that lives only for this line is kept as a copy.
            const bool stored = !viewOfText;
            if (stored) {
                const std::size_t at = storage.size();
                storage.append(host);
                host = std::string_view(storage).substr(at, host.size());
            }
            const char* base = stored ? storage.data() : m_input.data();
            if (parsed.entries >= kOrderMask) {
                parsed.tooManyEntries = true;
                return false;
            }
            entry = Line{0, 0, narrowed(std::size_t(host.data() - base)), narrowed(host.size()),
                         kRewritten | (stored ? kStored : 0) | std::uint32_t(parsed.entries++)};
            if (m_fastPrefix && m_collation.fastText(host)) {
                entry.tag |= kFast;
                m_order.setKey(entry, host);
            }
            return true;
        }
        if (trimmed(s).empty())
            return false;
        entry = Line{0, 0, narrowed(std::size_t(line.data() - m_input.data())),
                     narrowed(line.size()), 0};
        if (m_collation.fastText(line))
            entry.tag |= kFast;
        return true;
    }

    std::string_view m_input;
    const HostsCollation& m_collation;
    const LineOrder& m_order;
    bool m_fastPrefix;
};

// Where a text splits into two runs of whole lines: after the first LF past the middle.
std::size_t splitPoint(std::string_view text)
{
    const std::size_t lf = text.find('\n', text.size() / 2);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

// Reads both runs of lines, the second on a thread of its own, then joins, numbers, sorts
// and thins them. `parseRun(parser, second, out, storage, progress)` reads one run into
// `out`; `afterParse` may free what only the reading needed.
template <typename ParseRun>
Result<SortedHosts> sortParsed(SortedHosts result, const std::string& prefix,
                               const HostsCollation& collation, std::size_t firstLines,
                               std::size_t secondLines, const ParseRun& parseRun,
                               const std::function<void(std::size_t, std::size_t)>& progress,
                               const std::function<void(SortedHosts&)>& afterParse = {})
{
    const LineOrder order(collation, prefix, result);
    const LineParser parser(result.input, collation, order, collation.fastText(prefix));
    const std::size_t total = firstLines + secondLines;
    auto& lines = result.lines;
    lines.resize(total);

    std::string secondStorage;
    ParsedRun secondRun;
    std::exception_ptr secondError;
    std::thread worker;
    if (secondLines > 0) {
        worker = std::thread([&] {
            try {
                secondRun = parseRun(parser, true, lines.data() + firstLines, secondStorage,
                                     std::function<void(std::size_t)>());
            } catch (...) {
                secondError = std::current_exception();
            }
        });
    }
    const auto reportFirst = [&](std::size_t done) {
        // The first run stands for the whole file's progress.
        progress(std::min(total, firstLines == 0 ? total : done * total / firstLines), total);
    };
    ParsedRun firstRun;
    try {
        firstRun = parseRun(parser, false, lines.data(), result.storage,
                            progress ? std::function<void(std::size_t)>(reportFirst)
                                     : std::function<void(std::size_t)>());
    } catch (...) {
        if (worker.joinable())
            worker.join();
        throw;
    }
    if (worker.joinable())
        worker.join();
    if (secondError)
        std::rethrow_exception(secondError);
    if (progress)
        progress(total, total);
    if (afterParse)
        afterParse(result);

    const std::size_t rewritten = firstRun.entries + secondRun.entries;
    if (firstRun.tooManyEntries || secondRun.tooManyEntries ||
        firstRun.lines + secondRun.lines >= kOrderMask)
        return makeError(kTooManyLines);
    // Join the runs: the second run's entries follow the first's, its copies follow too.
    const std::size_t storedBase = result.storage.size();
    result.storage.append(secondStorage);
    std::string().swap(secondStorage);
    for (std::size_t i = 0; i < secondRun.lines; ++i) {
        Line line = lines[firstLines + i];
        if (line.tag & kRewritten)
            line.tag += std::uint32_t(firstRun.entries);
        if (line.tag & kStored)
            line.offset = narrowed(line.offset + storedBase);
        lines[firstRun.lines + i] = line;
    }
    lines.resize(firstRun.lines + secondRun.lines);

    // Entries count as added from the last line up, then the kept lines from the top down:
    // of two equal lines, the one added first stays.
    std::size_t raw = 0;
    for (Line& l : lines) {
        const std::uint32_t flags = l.tag & ~kOrderMask;
        const std::size_t added =
            (l.tag & kRewritten) ? rewritten - 1 - (l.tag & kOrderMask) : rewritten + raw++;
        l.tag = flags | std::uint32_t(added);
    }
    sortLines(lines, order);

    // Equal lines are neighbours now, the first added first.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kPrefetchAhead < lines.size())
            __builtin_prefetch(result.text(lines[i + kPrefetchAhead]).data());
        if (kept == 0 || order.compare(lines[kept - 1], lines[i]) != 0)
            lines[kept++] = lines[i];
    }
    lines.resize(kept);
    // Moved, not copied: the line records of a large list are many megabytes.
    return Result<SortedHosts>(std::move(result));
}

bool secondThreadWorthIt(std::size_t bytes)
{
    return bytes >= kParallelParseBytes && std::thread::hardware_concurrency() >= 2;
}

// A row reads back from the table file form as its bytes in the buffer when the separator is a
// tab and neither cell holds a tab (which the form quotes), a line break or a NUL.
bool plainRow(std::string_view bytes, std::size_t addressLength)
{
    if (bytes[addressLength] != '\t')
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if ((c == '\t' && i != addressLength) || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

} // namespace

Result<SortedHosts>
sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                 const HostsCollation& collation,
                 const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    return sortAndMergeTextOf(text, ByteBuffer(), localhostAddress, collation, progress);
}

Result<SortedHosts>
sortAndMergeTextOf(std::string_view text, ByteBuffer owned, std::string_view localhostAddress,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    SortedHosts result;
    result.owned = std::move(owned);
    result.localhostAddress = entryAddress(localhostAddress);
    const std::string prefix = result.localhostAddress + '\t';
    text = untilNul(text);
    result.input = text;
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return makeError(kLineTooLong);

    // Two runs of lines are read on two threads; each writes its records from where its
    // first line would be if every line were kept, and the second run closes up after.
    const std::size_t split = secondThreadWorthIt(text.size()) ? splitPoint(text) : text.size();
    const std::string_view first = text.substr(0, split);
    const std::string_view second = text.substr(split);
    return sortParsed(
        std::move(result), prefix, collation, countLines(first), countLines(second),
        [&](const LineParser& parser, bool inSecond, Line* out, std::string& storage,
            const std::function<void(std::size_t)>& report) {
            return parser.parse(inSecond ? second : first, out, storage, report);
        },
        progress);
}

Result<SortedHosts>
sortAndMergeTable(HostTable table, std::string_view localhostAddress,
                  const HostsCollation& collation,
                  const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    const std::size_t rows = table.rowCount();
    bool plain = true;
    for (std::size_t r = 0; plain && r < rows; ++r)
        plain = plainRow(table.rowBytes(r), table.address(r).size());
    if (!plain || table.bytes().size() > std::numeric_limits<std::uint32_t>::max()) {
        // Rare (an edited cell with a tab): the text the table file form would hold.
        ByteBuffer text;
        std::string chunk;
        for (std::size_t r = 0; r < rows; ++r) {
            chunk.clear();
            TableFormat::appendRow(chunk, table.address(r), table.host(r));
            append(text, chunk);
        }
        table = HostTable();
        const std::string_view bytes = view(text);
        return sortAndMergeTextOf(bytes, std::move(text), localhostAddress, collation, progress);
    }

    SortedHosts result;
    result.localhostAddress = entryAddress(localhostAddress);
    const std::string prefix = result.localhostAddress + '\t';
    result.input = table.bytes();
    const std::size_t split = secondThreadWorthIt(result.input.size()) ? rows / 2 : rows;
    return sortParsed(
        std::move(result), prefix, collation, split, rows - split,
        [&](const LineParser& parser, bool inSecond, Line* out, std::string& storage,
            const std::function<void(std::size_t)>& report) {
            std::size_t row = inSecond ? split : 0;
            const std::size_t end = inSecond ? rows : split;
            return parser.parseLines(
                [&](std::string_view& line) {
                    if (row == end)
                        return false;
                    line = table.rowBytes(row++);
                    return true;
                },
                out, storage, report);
        },
        progress,
        [&table](SortedHosts& parsed) {
            parsed.owned = table.takeBytes();
            // The rows' block would be kept for a later buffer that none of the sort's
            // needs fits: give it back now, while the line records are held.
            releaseLargeBlocks();
        });
}

std::string_view SortedHosts::text(const Line& line) const
{
    return {((line.tag & kStored) ? storage.data() : input.data()) + line.offset, line.size};
}

std::vector<std::string> SortedHosts::render() const
{
    std::vector<std::string> out;
    out.push_back(localhostAddress + '\t' + std::string(kLocalhost));
    if (!lines.empty())
        out.emplace_back();
    for (const Line& line : lines)
        out.push_back((line.tag & kRewritten ? localhostAddress + '\t' : std::string()) +
                      std::string(text(line)));
    return out;
}

template <typename Sink> bool SortedHosts::emit(Sink& sink) const
{
    const std::string prefix = localhostAddress + '\t';
    bool ok = sink.write(prefix) && sink.write(kLocalhost) &&
              sink.write(lines.empty() ? "\r\n" : "\r\n\r\n");
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
        if (i + kPrefetchAhead < lines.size())
            __builtin_prefetch(text(lines[i + kPrefetchAhead]).data());
        if (lines[i].tag & kRewritten)
            ok = sink.write(prefix);
        ok = ok && sink.write(text(lines[i])) && sink.write("\r\n");
    }
    return ok;
}

Status SortedHosts::write(const QString& path, const QString& rescueDir,
                          const WritePolicy& policy) const
{
    SafeFileWriter writer(path, rescueDir, policy);
    if (writer.open() && emit(writer) && writer.commit())
        return {};
    return writeErrorToError(writer.error());
}

void SortedHosts::renderText(ByteBuffer& out) const
{
    struct Appender
    {
        ByteBuffer& out;
        bool write(std::string_view bytes)
        {
            append(out, bytes);
            return true;
        }
    };
    std::size_t size = localhostAddress.size() + 1 + kLocalhost.size() + 4;
    const std::size_t prefixSize = localhostAddress.size() + 1;
    for (const Line& line : lines)
        size += line.size + 2 + ((line.tag & kRewritten) ? prefixSize : 0);
    out.clear();
    out.reserve(size);
    Appender appender{out};
    emit(appender);
}

} // namespace trellowind
