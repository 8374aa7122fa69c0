#include "edit/SortAndMerge.h"

#include "edit/Collation.h"
#include "hosts/Text.h"

#include <algorithm>
#include <cstdint>

namespace trellowind {

namespace {

bool containsLocalhostIgnoringCase(std::string_view s)
{
    constexpr std::string_view needle = "localhost";
    if (s.size() < needle.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= s.size(); ++i) {
        if (equalsIgnoreAsciiCase(s.substr(i, needle.size()), needle))
            return true;
    }
    return false;
}

struct Entry
{
    const char* data;
    std::uint32_t size;
    std::uint32_t order; // when it was added: the earlier of two equal lines stays
    std::string_view text() const { return {data, size}; }
};

} // namespace

SortedHosts sortAndMergeText(
    std::string_view text, std::string_view localhostAddress, const HostsCollation& collation,
    const std::function<void(std::size_t done, std::size_t total)>& progress)
{
    if (localhostAddress.empty())
        localhostAddress = kFallbackLocalhost;
    text = untilNul(text);

    std::vector<std::string_view> lines;
    {
        LineSplitter splitter(text);
        std::string_view line;
        while (splitter.next(line))
            lines.push_back(line);
    }

    SortedHosts result;
    // On the heap from the start: a short buffer would live inside the string and move
    // away from the views when the result is returned.
    result.storage.reserve(64);
    // Normalised entries are new text; they go to one buffer, remembered as offsets until it
    // stops growing.
    struct Made
    {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Made> made;
    std::vector<bool> keptRaw(lines.size(), false);
    std::string s;
    const std::size_t step = std::max<std::size_t>(1, lines.size() / 256);
    for (std::size_t k = lines.size(); k-- > 0;) {
        s.assign(lines[k]);
        if (s.size() < 20 && containsLocalhostIgnoringCase(s))
            s.clear();
        if (const auto hash = s.find('#'); hash != std::string::npos)
            s.erase(hash, 500);
        std::size_t cut = std::string::npos;
        std::size_t length = 0;
        if (s.find("127.0.0.1") != std::string::npos) {
            cut = s.find('1');
            length = 10;
        } else if (s.find("0.0.0.0") != std::string::npos) {
            cut = s.find('0');
            length = 8;
        }
        if (cut != std::string::npos) {
            s.erase(cut, length);
            const std::string_view host = trimmed(s);
            made.push_back({result.storage.size(), localhostAddress.size() + 1 + host.size()});
            result.storage.append(localhostAddress);
            result.storage.push_back('\t');
            result.storage.append(host);
            s.clear();
        }
        keptRaw[k] = !trimmed(s).empty();
        if (progress && (lines.size() - k) % step == 0)
            progress(lines.size() - k, lines.size());
    }
    if (progress)
        progress(lines.size(), lines.size());

    // The buffer stops growing here, so views into it stay valid.
    static const std::string localhost = "localhost";
    const std::size_t localhostLine = result.storage.size();
    result.storage.append(localhostAddress);
    result.storage.push_back('\t');
    result.storage.append(localhost);

    std::vector<Entry> entries;
    entries.reserve(made.size() + lines.size());
    for (const Made& m : made)
        entries.push_back({result.storage.data() + m.offset, std::uint32_t(m.size),
                           std::uint32_t(entries.size())});
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (keptRaw[k])
            entries.push_back(
                {lines[k].data(), std::uint32_t(lines[k].size()), std::uint32_t(entries.size())});
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = collation.compare(a.text(), b.text());
        return c != 0 ? c < 0 : a.order < b.order;
    });

    result.lines.reserve(entries.size() + 2);
    result.lines.push_back(std::string_view(result.storage).substr(localhostLine));
    if (!entries.empty())
        result.lines.push_back({});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && collation.compare(entries[i - 1].text(), entries[i].text()) == 0)
            continue;
        result.lines.push_back(entries[i].text());
    }
    return result;
}

} // namespace trellowind
