#include "lists/NameSet.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace trellowind {

namespace {

// A slot holds the top bits of the name's hash above its place in the chunks (64 GiB of
// names at most). The table is indexed by the top bits of the hash too, so a larger table is
// built from the slots alone, without a read of any name.
constexpr int kRefBits = 36;
constexpr int kTagBits = 64 - kRefBits;
constexpr std::uint64_t kRefMask = (std::uint64_t(1) << kRefBits) - 1;

// Eight bytes a step: names are short and many, so the hash must cost little per name.
std::uint64_t hashName(std::string_view name)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, name.data() + i, name.size() - i);
    h = (h ^ rest) * 0x94d049bb133111ebULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

// Fewer names than this are sorted on the calling thread alone.
constexpr std::size_t kParallelSortNames = 100000;

// The sort's first pass: the first two bytes of a name.
std::size_t bucketOf(std::string_view name)
{
    const std::size_t first = static_cast<unsigned char>(name[0]);
    const std::size_t second = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
    return (first << 8) | second;
}

} // namespace

NameSet::NameSet() = default;
NameSet::~NameSet() = default;
NameSet::NameSet(NameSet&&) noexcept = default;
NameSet& NameSet::operator=(NameSet&&) noexcept = default;

std::string_view NameSet::nameAt(std::uint64_t ref) const
{
    const char* at = m_chunks[ref >> kChunkShift].data() + (ref & (kChunkBytes - 1));
    return {at + 2, static_cast<unsigned char>(*at)};
}

void NameSet::beginList()
{
    if (++m_list != 0)
        return;
    // The marks wrapped round: a mark left from 255 lists ago must not read as this list's.
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        char* chunk = m_chunks[c].data();
        const std::size_t used = c + 1 == m_chunks.size() ? m_used : kChunkBytes;
        for (std::size_t at = 0; at < used && chunk[at] != 0;
             at += 2 + static_cast<unsigned char>(chunk[at]))
            chunk[at + 1] = 0;
    }
    m_list = 1;
}

template <typename F> void NameSet::forEachName(F&& f) const
{
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        const char* chunk = m_chunks[c].data();
        const std::size_t used = c + 1 == m_chunks.size() ? m_used : kChunkBytes;
        std::size_t at = 0;
        // A chunk left with room to spare ends in a zero length byte.
        while (at < used && chunk[at] != 0) {
            const std::size_t length = static_cast<unsigned char>(chunk[at]);
            f((std::uint64_t(c) << kChunkShift) | at, std::string_view(chunk + at + 2, length));
            at += 2 + length;
        }
    }
}

void NameSet::rebuildTable(std::size_t names)
{
    int bits = 10;
    while ((std::size_t(1) << bits) < names * 2) // half full now, 3/4 at the next
        ++bits;
    LargePageBuffer old = std::move(m_table);
    const std::size_t oldCount = std::exchange(m_slotCount, std::size_t(1) << bits);
    m_table = LargePageBuffer(m_slotCount * sizeof(std::uint64_t)); // zeroed: every slot empty
    m_shift = 64 - bits;
    std::uint64_t* const table = slots();
    const std::size_t mask = m_slotCount - 1;
    auto place = [&](std::uint64_t slot, std::size_t index) {
        while (table[index] != 0)
            index = (index + 1) & mask;
        table[index] = slot;
    };
    if (!old.empty() && bits <= kTagBits) {
        // In the old table's order: the new places rise with it, so the writes stay close.
        const auto* oldSlots = reinterpret_cast<const std::uint64_t*>(old.data());
        for (std::size_t i = 0; i < oldCount; ++i) {
            const std::uint64_t slot = oldSlots[i];
            if (slot != 0)
                place(slot, std::size_t((slot >> kRefBits) >> (kTagBits - bits)));
        }
        return;
    }
    old = LargePageBuffer();
    forEachName([&](std::uint64_t ref, std::string_view name) {
        const std::uint64_t h = hashName(name);
        place(((h >> kRefBits) << kRefBits) | (ref + 1), std::size_t(h >> m_shift));
    });
}

bool NameSet::add(std::string_view name)
{
    return addAll(&name, 1) == 1;
}

std::size_t NameSet::addAll(const std::string_view* names, std::size_t count)
{
    // A few dozen at a time: their slots are asked of the memory all at once, so the waits
    // for the cache overlap instead of coming one after the other.
    constexpr std::size_t kBatch = 32;
    std::size_t added = 0;
    for (std::size_t from = 0; from < count; from += kBatch) {
        const std::size_t n = std::min(kBatch, count - from);
        if ((m_count + n) * 4 > m_slotCount * 3)
            rebuildTable(m_count + n);
        std::uint64_t hashes[kBatch];
        for (std::size_t i = 0; i < n; ++i) {
            hashes[i] = hashName(names[from + i]);
            __builtin_prefetch(slots() + (hashes[i] >> m_shift));
        }
        for (std::size_t i = 0; i < n; ++i)
            added += insert(names[from + i], hashes[i]) ? 1U : 0U;
    }
    return added;
}

bool NameSet::insert(std::string_view name, std::uint64_t h)
{
    if (name.empty() || name.size() > 255)
        return false;
    const std::uint64_t tag = (h >> kRefBits) << kRefBits;
    std::uint64_t* const table = slots();
    const std::size_t mask = m_slotCount - 1;
    std::size_t index = std::size_t(h >> m_shift);
    for (;;) {
        const std::uint64_t slot = table[index];
        if (slot == 0)
            break;
        const std::uint64_t ref = (slot & kRefMask) - 1;
        if ((slot & ~kRefMask) == tag && nameAt(ref) == name) {
            char* mark = m_chunks[ref >> kChunkShift].data() + (ref & (kChunkBytes - 1)) + 1;
            const bool newToList = static_cast<std::uint8_t>(*mark) != m_list;
            *mark = static_cast<char>(m_list);
            return newToList;
        }
        index = (index + 1) & mask;
    }
    if (m_used + 2 + name.size() > kChunkBytes) {
        if (!m_chunks.empty() && m_used < kChunkBytes)
            m_chunks.back().data()[m_used] = 0;
        m_chunks.emplace_back(kChunkBytes);
        m_used = 0;
    }
    const std::uint64_t ref = (std::uint64_t(m_chunks.size() - 1) << kChunkShift) | m_used;
    char* at = m_chunks.back().data() + m_used;
    at[0] = static_cast<char>(name.size());
    at[1] = static_cast<char>(m_list);
    std::memcpy(at + 2, name.data(), name.size());
    m_used += 2 + name.size();
    table[index] = tag | (ref + 1);
    ++m_count;
    return true;
}

std::vector<std::string_view> NameSet::blockNames(const Whitelist& whitelist,
                                                  const std::vector<std::string>& exceptions,
                                                  Dropped* droppedCounts)
{
    Dropped counts;
    m_table = LargePageBuffer();
    m_slotCount = 0;
    m_shift = 64;
    // A counting sort on the first two bytes, then a sort of each bucket: the buckets are
    // small enough to stay in the cache, and the names are placed without a second array.
    std::vector<std::size_t> ends(std::size_t(1) << 16, 0);
    std::vector<bool> dropped;
    if (!whitelist.empty() || !exceptions.empty())
        dropped.resize(m_count);
    std::size_t index = 0;
    std::size_t kept = 0;
    forEachName([&](std::uint64_t, std::string_view name) {
        if (!whitelist.empty() && whitelist.covers(name)) {
            dropped[index] = true;
            ++counts.whitelisted;
        } else if (!exceptions.empty() &&
                   std::binary_search(exceptions.begin(), exceptions.end(), name, std::less<>())) {
            dropped[index] = true;
            ++counts.excepted;
        } else {
            ++ends[bucketOf(name)];
            ++kept;
        }
        ++index;
    });
    if (droppedCounts)
        *droppedCounts = counts;
    std::size_t sum = 0;
    for (std::size_t& end : ends) {
        sum += end;
        end = sum;
    }
    std::vector<std::string_view> out;
    out.reserve(kept);
    adviseLargePages(out.data(), kept * sizeof(std::string_view)); // before its first touch
    out.resize(kept);
    std::vector<std::size_t> next(ends.size(), 0);
    for (std::size_t b = 1; b < ends.size(); ++b)
        next[b] = ends[b - 1];
    index = 0;
    forEachName([&](std::uint64_t, std::string_view name) {
        if (dropped.empty() || !dropped[index])
            out[next[bucketOf(name)]++] = name;
        ++index;
    });
    // Buckets [from, to), each sorted on its own by a key that holds the eight bytes after
    // the two the bucket shares: most comparisons end there, without a read of the name.
    auto sortBuckets = [&](std::size_t from, std::size_t to) {
        struct Key
        {
            std::uint64_t prefix;
            std::string_view name;
        };
        std::vector<Key> keys;
        for (std::size_t b = from; b < to; ++b) {
            const std::size_t begin = b == 0 ? 0 : ends[b - 1];
            if (ends[b] - begin < 2)
                continue;
            keys.clear();
            for (std::size_t i = begin; i < ends[b]; ++i) {
                const std::string_view name = out[i];
                std::uint64_t prefix = 0;
                for (std::size_t k = 2; k < 10; ++k)
                    prefix = (prefix << 8) |
                             (k < name.size() ? static_cast<unsigned char>(name[k]) : 0U);
                keys.push_back({prefix, name});
            }
            std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
                return x.prefix != y.prefix ? x.prefix < y.prefix : x.name < y.name;
            });
            for (std::size_t i = begin; i < ends[b]; ++i)
                out[i] = keys[i - begin].name;
        }
    };
    if (kept < kParallelSortNames || std::thread::hardware_concurrency() < 2) {
        sortBuckets(0, ends.size());
        return out;
    }
    // Two cores: the buckets that hold the second half of the names on a thread of their own.
    const std::size_t split =
        std::size_t(std::lower_bound(ends.begin(), ends.end(), kept / 2) - ends.begin());
    std::thread second;
    try {
        second = std::thread([&] { sortBuckets(split, ends.size()); });
    } catch (const std::system_error&) {
        // No second thread: this one sorts them all.
    }
    sortBuckets(0, second.joinable() ? split : ends.size());
    if (second.joinable())
        second.join();
    return out;
}

} // namespace trellowind
