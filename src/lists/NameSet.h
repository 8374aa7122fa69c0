#pragma once

#include "lists/LargePages.h"
#include "lists/Whitelist.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace trellowind {

// The union of the lists' names for the block, each name kept once in a compact store of its
// own, so a list's text can go as soon as its names are taken: five lists of 400,000 names
// cost the 1,200,000 different names and a lookup table, not five texts and two million views.
class NameSet
{
public:
    NameSet();
    ~NameSet();
    NameSet(NameSet&&) noexcept;
    NameSet& operator=(NameSet&&) noexcept;
    NameSet(const NameSet&) = delete;
    NameSet& operator=(const NameSet&) = delete;

    // Takes a checked, lowered name (checkListName(), so at most 253 bytes); returns false
    // when it was taken already. A longer name is refused the same way.
    bool add(std::string_view name);
    // add() for each of `count` names; returns how many were new. Faster than one at a time.
    std::size_t addAll(const std::string_view* names, std::size_t count);
    std::size_t size() const { return m_count; }

    // What blockNames() in ManagedBlock.h gives for the same names: sorted, each once, less
    // those the whitelist covers. The views point into this set, which must outlive them.
    // The lookup table is dropped first, since the sort needs the room: call it after the
    // last add(); an add() after it starts the table afresh.
    std::vector<std::string_view> blockNames(const Whitelist& whitelist);

private:
    // Names are stored as a length byte and the name's bytes, in chunks that never move, each
    // one large page (LargePages.h).
    static constexpr std::size_t kChunkShift = 21;
    static constexpr std::size_t kChunkBytes = std::size_t(1) << kChunkShift;

    std::string_view nameAt(std::uint64_t ref) const;
    // Calls `f` with every name stored, in the order taken.
    template <typename F> void forEachName(F&& f) const;
    void growTable();
    // A table for `names` names, built afresh.
    void rebuildTable(std::size_t names);
    bool insert(std::string_view name, std::uint64_t hash);

    std::uint64_t* slots() const { return reinterpret_cast<std::uint64_t*>(m_table.data()); }

    std::vector<LargePageBuffer> m_chunks;
    std::size_t m_used = kChunkBytes; // bytes used in the last chunk; full: none yet
    std::size_t m_count = 0;
    // Open addressing, linear probing: 0 is empty, else the upper bits of the name's hash and,
    // below them, its place in the chunks plus one.
    // The table's memory comes zeroed from the kernel and goes back to it whole.
    LargePageBuffer m_table;
    std::size_t m_slotCount = 0;
    int m_shift = 64; // a name's slot is its hash shifted right by this
};

} // namespace trellowind
