#include "edit/SortAndMerge.h"

#include "edit/Collation.h"
#include "hosts/SafeFile.h"
#include "hosts/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace trellowind {

namespace {

using Line = SortedHosts::Line;

constexpr std::uint32_t kRewritten = 1u << 31; // written as the localhost address, TAB, text
constexpr std::uint32_t kFast = 1u << 30;      // every byte has a rank on the fast path
constexpr std::uint32_t kOrderMask = kFast - 1;
constexpr std::string_view kLocalhost = "localhost";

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
    LineOrder(const HostsCollation& collation, std::string_view prefix)
        : m_collation(collation), m_prefix(prefix)
    {}

    int compare(const Line& a, const Line& b) const
    {
        if (!(a.tag & b.tag & kFast))
            return m_collation.collatorCompare(full(a), full(b));
        if (a.tag & b.tag & kRewritten) {
            if (a.key != b.key)
                return a.key < b.key ? -1 : 1;
            return rankCompare(a.text(), b.text(),
                               std::min<std::size_t>(8, std::min(a.size, b.size)));
        }
        return rankCompare(full(a), full(b), 0);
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
        text.append(line.text());
        return text;
    }

    std::uint64_t key(std::string_view host) const
    {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t rank =
                i < host.size() ? m_collation.rank(static_cast<unsigned char>(host[i])) : 0;
            key = (key << 8) | rank;
        }
        return key;
    }

private:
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
};

std::uint32_t checkedSize(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a line of the hosts file is too long");
    return static_cast<std::uint32_t>(size);
}

// The host of a line that names a blocking address: `s` with `length` characters cut at
// `cut`, trimmed. A view into `s` where the cut leaves one piece, else a copy in `storage`.
std::string_view hostAfterCut(std::string_view s, std::size_t cut, std::size_t length,
                              bool sStaysValid, std::string& storage)
{
    const std::string_view before = s.substr(0, cut);
    const std::string_view after =
        cut + length < s.size() ? s.substr(cut + length) : std::string_view();
    std::string_view host;
    if (trimmed(before).empty())
        host = trimmed(after);
    else if (trimmed(after).empty())
        host = trimmed(before);
    else
        sStaysValid = false;
    if (sStaysValid)
        return host;
    // Two pieces, or text that lives only for this line: keep a copy. `storage` was sized
    // for the worst case up front, so earlier views stay valid.
    std::string joined;
    joined.append(before);
    joined.append(after);
    const std::string_view t = trimmed(joined);
    const std::size_t at = storage.size();
    storage.append(t);
    return std::string_view(storage).substr(at, t.size());
}

} // namespace

SortedHosts
sortAndMergeText(std::string_view text, std::string_view localhostAddress,
                 const HostsCollation& collation,
                 const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    SortedHosts result;
    result.localhostAddress = localhostAddress.empty() ? kFallbackLocalhost : localhostAddress;
    const std::string prefix = result.localhostAddress + '\t';
    const LineOrder order(collation, prefix);
    text = untilNul(text);
    result.storage.reserve(text.size() + 1);

    const std::size_t total = countLines(text);
    const std::size_t step = std::max<std::size_t>(1, total / 256);
    auto& lines = result.lines;
    lines.reserve(total);
    std::size_t rewritten = 0;
    std::string scratch;
    LineSplitter splitter(text);
    std::string_view line;
    for (std::size_t k = 0; splitter.next(line); ++k) {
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
        std::size_t cut = std::string_view::npos;
        std::size_t length = 0;
        if (s.find("127.0.0.1") != std::string_view::npos) {
            cut = s.find('1');
            length = 10;
        } else if (s.find("0.0.0.0") != std::string_view::npos) {
            cut = s.find('0');
            length = 8;
        }
        if (cut != std::string_view::npos) {
            const std::string_view host = hostAfterCut(s, cut, length, viewOfText, result.storage);
            Line entry{host.data(), checkedSize(host.size()),
                       kRewritten | std::uint32_t(rewritten++), order.key(host)};
            if (collation.fastText(host) && collation.fastText(prefix))
                entry.tag |= kFast;
            lines.push_back(entry);
        } else if (!trimmed(s).empty()) {
            Line entry{line.data(), checkedSize(line.size()), 0, 0};
            if (collation.fastText(line))
                entry.tag |= kFast;
            lines.push_back(entry);
        }
        if (progress && (k + 1) % step == 0)
            progress(k + 1, total);
    }
    if (progress)
        progress(total, total);

    // Entries count as added from the last line up, then the kept lines from the top down:
    // of two equal lines, the one added first stays.
    if (lines.size() >= kFast)
        throw std::length_error("too many lines in the hosts file");
    std::size_t raw = 0;
    for (Line& l : lines) {
        const std::uint32_t flags = l.tag & (kRewritten | kFast);
        const std::size_t added =
            (l.tag & kRewritten) ? rewritten - 1 - (l.tag & kOrderMask) : rewritten + raw++;
        l.tag = flags | std::uint32_t(added);
    }
    std::sort(lines.begin(), lines.end(),
              [&order](const Line& a, const Line& b) { return order.less(a, b); });
    const auto end =
        std::unique(lines.begin(), lines.end(),
                    [&order](const Line& a, const Line& b) { return order.compare(a, b) == 0; });
    lines.erase(end, lines.end());
    return result;
}

std::vector<std::string> SortedHosts::render() const
{
    std::vector<std::string> out;
    out.push_back(localhostAddress + '\t' + std::string(kLocalhost));
    if (!lines.empty())
        out.emplace_back();
    for (const Line& line : lines)
        out.push_back((line.tag & kRewritten ? localhostAddress + '\t' : std::string()) +
                      std::string(line.text()));
    return out;
}

Status SortedHosts::write(const QString& path, const QString& rescueDir) const
{
    SafeFileWriter writer(path, rescueDir);
    const std::string prefix = localhostAddress + '\t';
    bool ok = writer.open() && writer.write(prefix) && writer.write(kLocalhost) &&
              writer.write(lines.empty() ? "\r\n" : "\r\n\r\n");
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
        if (lines[i].tag & kRewritten)
            ok = writer.write(prefix);
        ok = ok && writer.write(lines[i].text()) && writer.write("\r\n");
    }
    if (ok && writer.commit())
        return {};
    return makeError(ioErrorMessage(writer.error()));
}

} // namespace trellowind
