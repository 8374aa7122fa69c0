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
#include <mutex>
#include <system_error>
#include <thread>

namespace trellowind {

namespace {

using Line = SortedHosts::Line;
using Pieces = std::vector<std::string_view>;

// The top bits of a line's key when it is not ranked: the rest holds its flags and length.
constexpr std::uint64_t kUnranked = std::uint64_t(1) << 63;
constexpr std::uint64_t kRewritten = std::uint64_t(1) << 62; // written as the address, TAB, text
constexpr std::uint64_t kFast = std::uint64_t(1) << 61; // every byte has a rank on the fast path
constexpr std::uint64_t kSizeMask = 0xFFFFFFFFu;
// Where a ranked line's length lies: just before its text, over the address it replaces.
constexpr std::size_t kSizeBytes = sizeof(std::uint32_t);
constexpr std::string_view kLocalhost = "localhost";
constexpr std::size_t kKeyRanks = 9;
// Below this many lines a second thread costs more than it saves.
constexpr std::size_t kParallelSortLines = 1u << 16;
// Below this much text a second parsing thread costs more than it saves.
constexpr std::size_t kParallelParseBytes = 1u << 22;

bool ranked(const Line& line)
{
    return !(line.keyHigh >> 31);
}

bool rewritten(const Line& line)
{
    return ranked(line) || (line.key() & kRewritten);
}

bool fast(const Line& line)
{
    return ranked(line) || (line.key() & kFast);
}

// Of two equal lines the one added first stays: the entries count as added from the last
// line up, then the other lines from the top down. Offsets follow the lines' order in the
// text, so they tell which came first.
bool addedBefore(const Line& a, const Line& b)
{
    const bool ra = rewritten(a);
    if (ra != rewritten(b))
        return ra;
    return ra ? a.offset > b.offset : a.offset < b.offset;
}

// A line's text: a ranked entry's length lies in the four bytes before it.
std::string_view lineText(const char* base, const Line& line)
{
    const char* const at = base + line.offset;
    std::uint32_t size = 0;
    if (ranked(line))
        std::memcpy(&size, at - kSizeBytes, kSizeBytes);
    else
        size = static_cast<std::uint32_t>(line.key() & kSizeMask);
    return {at, size};
}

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
        if (!(fast(a) && fast(b))) {
            // The collator is shared by the threads that thin the sorted lines.
            const std::lock_guard lock(m_collatorMutex);
            return m_collation.collatorCompare(full(a), full(b));
        }
        if (ranked(a) && ranked(b)) {
            if (a.key() != b.key())
                return a.key() < b.key() ? -1 : 1;
            const std::string_view ta = text(a);
            const std::string_view tb = text(b);
            return rankCompare(ta, tb, std::min(kKeyRanks, std::min(ta.size(), tb.size())));
        }
        // A rewritten entry is written as the prefix and its host: compare the pieces in
        // place rather than joining them for every comparison.
        const std::string_view none;
        return compareJoined(rewritten(a) ? m_prefix : none, text(a),
                             rewritten(b) ? m_prefix : none, text(b));
    }

    bool less(const Line& a, const Line& b) const
    {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : addedBefore(a, b);
    }

    std::string full(const Line& line) const
    {
        std::string written;
        if (rewritten(line))
            written.append(m_prefix);
        written.append(text(line));
        return written;
    }

    std::string_view text(const Line& line) const { return lineText(m_hosts.owned.data(), line); }
    const char* textStart(const Line& line) const { return m_hosts.owned.data() + line.offset; }

    // Ranks run below 128, so nine fit in a word below its top bit; a shorter host pads with
    // 0, which sorts before every rank as the end of a string sorts before any character.
    std::uint64_t key(std::string_view host, std::size_t from = 0) const
    {
        std::uint64_t key = 0;
        for (std::size_t i = from; i < from + kKeyRanks; ++i) {
            const std::uint64_t rank =
                i < host.size() ? m_collation.rank(static_cast<unsigned char>(host[i])) : 0;
            key = (key << 7) | rank;
        }
        return key;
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
    mutable std::mutex m_collatorMutex;
    const SortedHosts& m_hosts;
};

// The sorted lines point all over the text: reading them in order waits on memory unless
// the text of a line a little further on is asked for early.
constexpr std::size_t kPrefetchAhead = 8;
constexpr std::size_t kRunPrefetchAhead = 16;

using Lines = SortedHosts::Lines;
using LineIt = Line*;

bool keyLess(const Line& a, const Line& b)
{
    return a.key() < b.key();
}

// A line of a run of equal keys, with the ranks that follow its key.
struct RunLine
{
    std::uint64_t key;
    Line line;
};

// Ranked entries are ordered by their keys first, which never reads a host. A run of equal
// keys then reads each of its hosts once for the next nine ranks and sorts by those, and only
// ties on both read the hosts again. The order is the same as one sort by the whole
// comparison, because that comparison orders different ranks as the keys do.
void sortRanked(LineIt first, LineIt last, const LineOrder& order, std::vector<RunLine>& run)
{
    // A lambda, not the function itself, so that the sort inlines it.
    std::sort(first, last, [](const Line& a, const Line& b) { return keyLess(a, b); });
    // The hosts of a run lie all over the text: those of the runs a little further on are
    // asked for early.
    LineIt fetched = first;
    const auto fetchUpTo = [&](LineIt upTo) {
        for (; fetched < upTo && fetched < last; ++fetched) {
            if ((fetched != first && (fetched - 1)->key() == fetched->key()) ||
                (fetched + 1 != last && (fetched + 1)->key() == fetched->key()))
                __builtin_prefetch(order.textStart(*fetched) - kSizeBytes);
        }
    };
    for (LineIt start = first; start != last;) {
        LineIt end = start + 1;
        while (end != last && start->key() == end->key())
            ++end;
        fetchUpTo(end + std::ptrdiff_t(kRunPrefetchAhead));
        if (end - start > 1) {
            run.clear();
            for (LineIt it = start; it != end; ++it)
                run.push_back({order.key(order.text(*it), kKeyRanks), *it});
            std::sort(run.begin(), run.end(), [&order](const RunLine& a, const RunLine& b) {
                return a.key != b.key ? a.key < b.key : order.less(a.line, b.line);
            });
            std::transform(run.begin(), run.end(), start, [](const RunLine& l) { return l.line; });
        }
        start = end;
    }
}

constexpr std::size_t kBuckets = 128; // one per first rank
constexpr int kFirstRankShift = 7 * (kKeyRanks - 1);

// Groups keyed entries by their first rank, in place (American flag sort). Returns where
// each bucket starts, and the end.
std::array<std::size_t, kBuckets + 1> bucketByFirstRank(LineIt first, LineIt last)
{
    const auto bucketOf = [](const Line& line) {
        return static_cast<std::size_t>(line.key() >> kFirstRankShift);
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
    const LineIt others = std::partition(lines.begin(), lines.end(), ranked);
    const auto keyedCount = static_cast<std::size_t>(others - lines.begin());

    if (keyedCount < kParallelSortLines) {
        std::vector<RunLine> run;
        sortRanked(lines.begin(), others, order, run);
    } else {
        // Bucket by the first rank in place, then sort each bucket: a bucket's records stay
        // in the cache while it sorts, and the buckets are shared between two threads.
        const auto buckets = bucketByFirstRank(lines.begin(), others);
        const auto sortBuckets = [&](std::size_t from, std::size_t to) {
            std::vector<RunLine> run;
            for (std::size_t b = from; b < to; ++b)
                sortRanked(lines.begin() + std::ptrdiff_t(buckets[b]),
                           lines.begin() + std::ptrdiff_t(buckets[b + 1]), order, run);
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
// read, and no line or offset is larger than the text.
std::uint32_t narrowed(std::size_t size)
{
    return static_cast<std::uint32_t>(size);
}

const QString kLineTooLong = u"a line of the hosts file is too long"_qs;

// Where a line's text starts, and so where to look early for it.
const char* textStart(const SortedHosts& hosts, const Line& line)
{
    return hosts.owned.data() + line.offset;
}

// Reads lines of the text into line records, packing the text it keeps at the front of what
// it read: a rewritten entry keeps only its host, after four bytes that hold its length (the
// record has no room for it), and a line that is not kept keeps nothing. The bytes behind the
// packed text can then be given back, and the record of a line that is not an entry holds its
// length where an entry's key would be.
class LineParser
{
public:
    LineParser(char* base, const HostsCollation& collation, const LineOrder& order, bool fastPrefix)
        : m_base(base), m_collation(collation), m_order(order), m_fastPrefix(fastPrefix)
    {}

    // Lines whose address field, before any comment, is `from` count as a merge writes them:
    // with `to` in its place, which only the length rule for localhost lines can tell.
    void countReaddressed(std::string_view from, std::string_view to)
    {
        m_readdressFrom = from;
        m_readdressTo = to;
    }

    struct Parsed
    {
        std::size_t kept = 0;
        char* packedEnd = nullptr; // where the packed text ends
        char* readEnd = nullptr;   // where the last line read ends
    };

    // Reads the lines of each piece of one run (the pieces in the order they lie) into
    // records from `out` on.
    Parsed parse(const Pieces& run, Line* out,
                 const std::function<void(std::size_t done)>& progress) const
    {
        std::size_t piece = 0;
        LineSplitter splitter(run.empty() ? std::string_view() : run.front());
        const auto first =
            std::find_if(run.begin(), run.end(), [](std::string_view p) { return !p.empty(); });
        if (first == run.end())
            return {};
        return parseLines(
            [&](std::string_view& line) {
                while (!splitter.next(line)) {
                    if (++piece >= run.size())
                        return false;
                    splitter = LineSplitter(run[piece]);
                }
                return true;
            },
            out, writable(first->data()), progress);
    }

    // `next` gives each line in turn (false when none is left); every line lies in the text,
    // each after the one before, the first at `into`, where the packed text starts. The k-th
    // line's record is written at or before out[k], once the line is read; its text moves to
    // no later than where it lay.
    template <typename NextLine>
    Parsed parseLines(const NextLine& next, Line* out, char* into,
                      const std::function<void(std::size_t done)>& progress) const
    {
        Parsed parsed{0, into, into};
        std::string scratch;
        std::string_view line;
        for (std::size_t k = 0; next(line); ++k) {
            if (parseLine(line, out[parsed.kept], scratch, parsed.packedEnd))
                ++parsed.kept;
            parsed.readEnd = writable(line.data() + line.size());
            if (progress && (k + 1) % kProgressLines == 0)
                progress(k + 1);
        }
        return parsed;
    }

    static constexpr std::size_t kProgressLines = 4096;

private:
    // Everything is read from the line before anything is written at `packed`, which lies
    // at or before the line's start.
    bool parseLine(std::string_view line, Line& entry, std::string& scratch, char*& packed) const
    {
        std::string_view s = line;
        if (writtenSize(line) < 20 && containsLocalhostIgnoringCase(s))
            s = {};
        if (const auto hash = s.find('#'); hash != std::string_view::npos) {
            if (hash + 500 < s.size()) {
                scratch.assign(s.substr(0, hash));
                scratch.append(s.substr(hash + 500));
                s = scratch;
            } else {
                s = s.substr(0, hash);
            }
        }
        // A blocking entry only when the address field is exactly one of the two addresses;
        // any other line stays as it is.
        if (const std::string_view field = blockingEntryAddress(s); !field.empty()) {
            const std::string_view host =
                trimmed(s.substr(std::size_t(field.data() + field.size() - s.data())));
            const bool ranks = m_fastPrefix && m_collation.fastText(host);
            entry.setKey(ranks ? m_order.key(host) : kUnranked | kRewritten | host.size());
            // The host starts at least seven bytes (the address) into its line, and a host
            // joined across a long comment is shorter than the 500 bytes it leaves out: with
            // its length before it, it ends before its line did.
            char* const at = packed + kSizeBytes;
            std::memmove(at, host.data(), host.size());
            const std::uint32_t size = narrowed(host.size());
            std::memcpy(packed, &size, kSizeBytes);
            entry.offset = narrowed(std::size_t(at - m_base));
            packed = at + host.size();
            return true;
        }
        if (trimmed(s).empty())
            return false;
        entry.setKey(kUnranked | (m_collation.fastText(line) ? kFast : 0) | line.size());
        std::memmove(packed, line.data(), line.size());
        entry.offset = narrowed(std::size_t(packed - m_base));
        packed += line.size();
        return true;
    }

    // The line's length as it is written before it is read here.
    std::size_t writtenSize(std::string_view line) const
    {
        // Only a short line can matter: a longer address makes a line longer.
        if (m_readdressFrom.empty() || line.size() >= 20 + m_readdressFrom.size())
            return line.size();
        if (blockingEntryAddress(line.substr(0, line.find('#'))) != m_readdressFrom)
            return line.size();
        return line.size() - m_readdressFrom.size() + m_readdressTo.size();
    }

    char* writable(const char* at) const { return m_base + (at - m_base); }

    char* m_base;
    std::string_view m_readdressFrom;
    std::string_view m_readdressTo;
    const HostsCollation& m_collation;
    const LineOrder& m_order;
    bool m_fastPrefix;
};

// Splits the pieces into two runs of whole lines, after the first LF past the middle of their
// bytes, or keeps them as one run.
std::pair<Pieces, Pieces> splitPieces(const Pieces& pieces, bool inTwo)
{
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    std::pair<Pieces, Pieces> runs;
    std::size_t before = 0;
    for (const std::string_view piece : pieces) {
        if (!inTwo || before + piece.size() <= total / 2) {
            runs.first.push_back(piece);
        } else if (before >= total / 2) {
            runs.second.push_back(piece);
        } else {
            const std::size_t lf = piece.find('\n', total / 2 - before);
            const std::size_t split = lf == std::string_view::npos ? piece.size() : lf + 1;
            runs.first.push_back(piece.substr(0, split));
            runs.second.push_back(piece.substr(split));
        }
        before += piece.size();
    }
    return runs;
}

std::size_t countAllLines(const Pieces& pieces)
{
    std::size_t lines = 0;
    for (const std::string_view piece : pieces)
        lines += countLines(piece);
    return lines;
}

// Keeps the first of each run of equal lines of [from, to), in place; returns where the kept
// lines end.
std::size_t thinLines(Lines& lines, std::size_t from, std::size_t to, const LineOrder& order)
{
    // Only lines that a neighbour's key does not tell apart are read, so only theirs are
    // asked for early.
    const auto readSoon = [&lines, to](std::size_t j) {
        const Line& line = lines[j];
        return !ranked(line) || lines[j - 1].key() == line.key() ||
               (j + 1 < to && lines[j + 1].key() == line.key());
    };
    std::size_t kept = from;
    for (std::size_t i = from; i < to; ++i) {
        if (const std::size_t j = i + kRunPrefetchAhead; j < to && readSoon(j))
            __builtin_prefetch(order.textStart(lines[j]) - kSizeBytes);
        if (kept == from || order.compare(lines[kept - 1], lines[i]) != 0)
            lines[kept++] = lines[i];
    }
    return kept;
}

// Reads both runs of lines, the second on a thread of its own, into `result.lines` (which
// holds room for both), then joins, sorts and thins them. `parseRun(parser, second, out,
// progress)` reads one run into records from `out` on and returns what LineParser::parse
// does.
template <typename ParseRun>
Result<SortedHosts> sortParsed(SortedHosts result, const std::string& prefix,
                               const HostsCollation& collation, std::size_t firstLines,
                               std::size_t secondLines, const ParseRun& parseRun,
                               const std::function<void(std::size_t, std::size_t)>& progress,
                               const std::function<void(LineParser&)>& setUp = {},
                               const MoreText& more = {}, std::size_t textEnd = 0)
{
    const LineOrder order(collation, prefix, result);
    LineParser parser(result.owned.data(), collation, order, collation.fastText(prefix));
    if (setUp)
        setUp(parser);
    const std::size_t total = firstLines + secondLines;
    Lines& lines = result.lines;

    LineParser::Parsed secondRun;
    std::exception_ptr secondError;
    std::thread worker;
    if (secondLines > 0) {
        worker = std::thread([&] {
            try {
                secondRun = parseRun(parser, true, lines.data() + firstLines,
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
    LineParser::Parsed firstRun;
    try {
        firstRun = parseRun(parser, false, lines.data(),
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

    // The text behind each run's packed text is not read again; behind the last run's, more
    // text is read first.
    releasePages(firstRun.packedEnd, firstRun.readEnd);
    const LineParser::Parsed& lastRun = secondRun.packedEnd ? secondRun : firstRun;
    if (!more)
        releasePages(lastRun.packedEnd, lastRun.readEnd);
    // The second run's records follow the first's (an empty text has no block at all).
    if (secondRun.kept > 0)
        std::memmove(static_cast<void*>(lines.data() + firstRun.kept),
                     static_cast<const void*>(lines.data() + firstLines),
                     secondRun.kept * sizeof(Line));
    lines.shrink(firstRun.kept + secondRun.kept);
    if (more) {
        const std::size_t at =
            lastRun.packedEnd ? std::size_t(lastRun.packedEnd - result.owned.data()) : textEnd;
        const Result<std::string_view> rest = more(result.owned, at);
        if (!rest)
            return rest.error();
        if (!rest->empty()) {
            if (std::size_t(rest->data() - result.owned.data()) + rest->size() >
                std::numeric_limits<std::uint32_t>::max())
                return makeError(kLineTooLong);
            // One run, its records right after the others': they take only the room of the
            // lines kept. The buffer may have moved if the text outgrew its room.
            const std::size_t kept = lines.size();
            lines.resize(kept + countLines(*rest));
            LineParser restParser(result.owned.data(), collation, order,
                                  collation.fastText(prefix));
            if (setUp)
                setUp(restParser);
            const LineParser::Parsed read =
                restParser.parse({*rest}, lines.data() + kept, std::function<void(std::size_t)>());
            releasePages(read.packedEnd, read.readEnd);
            lines.shrink(kept + read.kept);
        }
    }
    sortLines(lines, order);

    // Equal lines are neighbours now, the first added first: each half of a large list is
    // thinned on a thread of its own, and the second half's first line goes too when it
    // equals the first half's last.
    std::size_t kept = 0;
    const std::size_t count = lines.size();
    if (count >= kParallelSortLines && std::thread::hardware_concurrency() >= 2) {
        const std::size_t mid = count / 2;
        std::size_t secondEnd = mid;
        std::exception_ptr thinError;
        std::thread second([&] {
            try {
                secondEnd = thinLines(lines, mid, count, order);
            } catch (...) {
                thinError = std::current_exception();
            }
        });
        std::size_t firstEnd = 0;
        try {
            firstEnd = thinLines(lines, 0, mid, order);
        } catch (...) {
            second.join();
            throw;
        }
        second.join();
        if (thinError)
            std::rethrow_exception(thinError);
        std::size_t from = mid;
        if (firstEnd > 0 && secondEnd > mid && order.compare(lines[firstEnd - 1], lines[mid]) == 0)
            ++from;
        std::memmove(static_cast<void*>(lines.data() + firstEnd),
                     static_cast<const void*>(lines.data() + from),
                     (secondEnd - from) * sizeof(Line));
        kept = firstEnd + (secondEnd - from);
    } else {
        kept = thinLines(lines, 0, count, order);
    }
    lines.shrink(kept);
    // Moved, not copied: the text and the line records of a large list are many megabytes.
    return Result<SortedHosts>(std::move(result));
}

bool secondThreadWorthIt(std::size_t bytes)
{
    return bytes >= kParallelParseBytes && std::thread::hardware_concurrency() >= 2;
}

// Whether the sort can read the table's rows where they lie: each reads back from the table
// file form as its own bytes (a TAB between the cells, which hold no TAB, line break or
// NUL), and the rows lie in the buffer one after another in their order, so that their
// offsets tell which came first and rewriting one leaves the others alone.
// How many TAB, CR, LF and NUL bytes `text` holds.
std::size_t countSpecialBytes(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // The top bit of each byte of `v` that is zero, and of no other.
    const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
    std::size_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, text.data() + i, 8);
        const std::uint64_t hit = zeroBytes(v ^ (kOnes * '\t')) | zeroBytes(v ^ (kOnes * '\r')) |
                                  zeroBytes(v ^ (kOnes * '\n')) | zeroBytes(v);
        // One bit a byte, summed into the top byte.
        found += std::size_t(((hit >> 7) * kOnes) >> 56);
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        found += std::size_t((c == '\t') | (c == '\r') | (c == '\n') | (c == '\0'));
    }
    return found;
}

bool rowsReadInPlace(const HostTable& table)
{
    const std::string_view bytes = table.bytes();
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Counted over each stretch of rows that lie end to end, eight bytes at a time: a
    // stretch is plain when its one special byte a row is the separator.
    const auto specials = [&bytes](std::uint64_t from, std::uint64_t to) {
        return countSpecialBytes(bytes.substr(std::size_t(from), std::size_t(to - from)));
    };
    std::uint64_t stretchStart = 0;
    std::uint64_t end = 0;
    std::size_t stretchRows = 0;
    for (const HostTable::Row& row : table.rows()) {
        const std::uint64_t offset = row.offset();
        if (offset < end)
            return false;
        if (offset != end) {
            if (specials(stretchStart, end) != stretchRows)
                return false;
            stretchStart = offset;
            stretchRows = 0;
        }
        if (bytes[offset + row.addressLength()] != '\t')
            return false;
        end = offset + row.size();
        ++stretchRows;
    }
    return specials(stretchStart, end) == stretchRows;
}

} // namespace

// Records are never set on creation: a block's pages are touched only where records are
// written.
SortedHosts::Lines::Lines(std::size_t count) : m_size(count)
{
    static_assert(std::is_trivially_default_constructible_v<Line>);
    m_own.resize(count);
}

// The records take the rows' place: both are three 32-bit words, copied as bytes, and the
// sort reads each row before it writes the record that may take its place.
SortedHosts::Lines::Lines(HostTable::Rows rows) : m_rows(std::move(rows)), m_size(m_rows.size())
{
    static_assert(std::is_trivially_copyable_v<Line> &&
                  std::is_trivially_copyable_v<HostTable::Row>);
    static_assert(alignof(Line) <= alignof(HostTable::Row));
}

void SortedHosts::Lines::resize(std::size_t count)
{
    if (!m_rows.empty() && count > m_rows.size()) {
        // Outgrows the rows' block: the records move to a block of their own.
        m_own.resize(count);
        std::memcpy(static_cast<void*>(m_own.data()), static_cast<const void*>(m_rows.data()),
                    m_size * sizeof(Line));
        HostTable::Rows().swap(m_rows);
    } else if (m_rows.empty() && count > m_own.size()) {
        m_own.resize(count);
    }
    m_size = count;
}

SortedHosts::Line* SortedHosts::Lines::data()
{
    return m_rows.empty() ? m_own.data() : std::launder(reinterpret_cast<Line*>(m_rows.data()));
}

const SortedHosts::Line* SortedHosts::Lines::data() const
{
    return m_rows.empty() ? m_own.data()
                          : std::launder(reinterpret_cast<const Line*>(m_rows.data()));
}

Result<SortedHosts>
sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                 const HostsCollation& collation,
                 const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    ByteBuffer owned(text.begin(), text.end());
    const std::string_view bytes = view(owned);
    return sortAndMergeTextOf(bytes, std::move(owned), localhostAddress, collation, progress);
}

Result<SortedHosts>
sortAndMergeTextOf(std::string_view text, ByteBuffer owned, std::string_view localhostAddress,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    return sortAndMergePieces(std::move(owned), {untilNul(text)}, localhostAddress, {}, collation,
                              progress);
}

Result<SortedHosts>
sortAndMergePieces(ByteBuffer owned, const std::vector<std::string_view>& pieces,
                   std::string_view localhostAddress, std::string_view readdressed,
                   const HostsCollation& collation,
                   const std::function<void(std::size_t done, std::size_t total)>& progress,
                   const MoreText& more, std::size_t moreBytes)
{
    SortedHosts result;
    result.localhostAddress = entryAddress(localhostAddress);
    const std::string prefix = result.localhostAddress + '\t';
    std::size_t bytes = 0;
    std::size_t textEnd = 0;
    for (const std::string_view piece : pieces) {
        bytes += piece.size();
        const std::size_t end =
            piece.empty() ? 0 : std::size_t(piece.data() - owned.data()) + piece.size();
        if (end > std::numeric_limits<std::uint32_t>::max())
            return makeError(kLineTooLong);
        textEnd = std::max(textEnd, end);
    }
    // A moved vector keeps its block: the pieces still point into it.
    result.owned = std::move(owned);

    // Two runs of lines are read on two threads; each writes its records from where its
    // first line would be if every line were kept, and the second run closes up after.
    const std::pair<Pieces, Pieces> runs = splitPieces(pieces, secondThreadWorthIt(bytes));
    const Pieces& first = runs.first;
    const Pieces& second = runs.second;
    const std::size_t firstLines = countAllLines(first);
    const std::size_t secondLines = countAllLines(second);
    // A line takes at least one byte, its break included: room for the records of more text
    // of `moreBytes` is kept from the start, untouched until they are written.
    result.lines = Lines(firstLines + secondLines + (more ? moreBytes + 1 : 0));
    return sortParsed(
        std::move(result), prefix, collation, firstLines, secondLines,
        [&](const LineParser& parser, bool inSecond, Line* out,
            const std::function<void(std::size_t)>& report) {
            return parser.parse(inSecond ? second : first, out, report);
        },
        progress,
        [&](LineParser& parser) {
            if (!readdressed.empty())
                parser.countReaddressed(readdressed, localhostAddress);
        },
        more, textEnd);
}

Result<SortedHosts>
sortAndMergeTable(HostTable table, std::string_view localhostAddress,
                  const HostsCollation& collation,
                  const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    if (!rowsReadInPlace(table)) {
        // Rare (an edited cell, or a cell with a tab): the text the table file form would
        // hold, in the rows' order.
        ByteBuffer text;
        std::string chunk;
        for (std::size_t r = 0; r < table.rowCount(); ++r) {
            chunk.clear();
            TableFormat::appendRow(chunk, table.address(r), table.host(r), LineEnd::Lf);
            append(text, chunk);
        }
        table = HostTable();
        const std::string_view bytes = view(text);
        return sortAndMergeTextOf(bytes, std::move(text), localhostAddress, collation, progress);
    }

    HostTable::Parts parts = table.takeParts();
    const std::size_t rows = parts.rows.size();
    SortedHosts result;
    result.localhostAddress = entryAddress(localhostAddress);
    const std::string prefix = result.localhostAddress + '\t';
    result.owned = std::move(parts.bytes);
    result.lines = Lines(std::move(parts.rows));
    // Both blocks stay where they are while `result` moves.
    char* const base = result.owned.data();
    const char* const rowBlock = reinterpret_cast<const char*>(result.lines.data());
    const auto rowAt = [rowBlock](std::size_t r) {
        HostTable::Row row;
        std::memcpy(static_cast<void*>(&row), rowBlock + r * sizeof(row), sizeof(row));
        return row;
    };
    const std::size_t split = secondThreadWorthIt(result.owned.size()) ? rows / 2 : rows;
    return sortParsed(
        std::move(result), prefix, collation, split, rows - split,
        [&](const LineParser& parser, bool inSecond, Line* out,
            const std::function<void(std::size_t)>& report) {
            std::size_t row = inSecond ? split : 0;
            const std::size_t end = inSecond ? rows : split;
            if (row == end)
                return LineParser::Parsed();
            return parser.parseLines(
                [&](std::string_view& line) {
                    if (row == end)
                        return false;
                    const HostTable::Row at = rowAt(row++);
                    line = std::string_view(base + at.offset(), at.size());
                    return true;
                },
                out, base + rowAt(row).offset(), report);
        },
        progress);
}

std::string_view SortedHosts::text(const Line& line) const
{
    return lineText(owned.data(), line);
}

std::vector<std::string> SortedHosts::render() const
{
    std::vector<std::string> out;
    out.push_back(localhostLineAddress() + '\t' + std::string(kLocalhost));
    if (!lines.empty())
        out.emplace_back();
    for (const Line& line : lines)
        out.push_back((rewritten(line) ? localhostAddress + '\t' : std::string()) +
                      std::string(text(line)));
    return out;
}

template <typename Sink> bool SortedHosts::emit(Sink& sink) const
{
    const std::string prefix = localhostAddress + '\t';
    const std::string_view end = lineEndText(lineEnd);
    bool ok = sink.write(localhostLineAddress()) && sink.write("\t") && sink.write(kLocalhost) &&
              sink.write(end) && (lines.empty() || sink.write(end));
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
        if (i + kPrefetchAhead < lines.size())
            __builtin_prefetch(textStart(*this, lines[i + kPrefetchAhead]) - kSizeBytes);
        if (rewritten(lines[i]))
            ok = sink.write(prefix);
        ok = ok && sink.write(text(lines[i])) && sink.write(end);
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
    std::size_t size = localhostLineAddress().size() + 1 + kLocalhost.size() + 4;
    const std::size_t prefixSize = localhostAddress.size() + 1;
    for (const Line& line : lines)
        size += text(line).size() + 2 + (rewritten(line) ? prefixSize : 0);
    out.clear();
    out.reserve(size);
    Appender appender{out};
    emit(appender);
}

} // namespace trellowind
