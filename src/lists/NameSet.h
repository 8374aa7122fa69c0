#pragma once

#include "lists/LargePages.h"
#include "lists/Whitelist.h"

#include <cstdint>
#include <string>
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

    // The names added from now on come from another list than those before: add() tells
    // whether a name is new to this list, so that each list's distinct names can be counted
    // while the set holds their union.
    void beginList();

    // Takes a checked, lowered name (checkListName(), so at most 253 bytes); returns false
    // when the list being added (beginList()) gave it already. A longer name is refused the
    // same way.
    bool add(std::string_view name);
    // add() for each of `count` names; returns how many were new to the list being added.
    // Faster than one at a time.
    std::size_t addAll(const std::string_view* names, std::size_t count);
    std::size_t size() const { return m_count; }

    // What blockNames() took out of the block, and why.
    struct Dropped
    {
        std::size_t whitelisted = 0;
        std::size_t excepted = 0; // by an exception rule, and not by the whitelist
    };

    // What blockNames() in ManagedBlock.h gives for the same names: sorted, each once, less
    // those the whitelist covers and those `exceptions` (sorted, each once) name. The views
    // point into this set, which must outlive them. The lookup table is dropped first, since
    // the sort needs the room: call it after the last add(); an add() after it starts the
    // table afresh.
    std::vector<std::string_view> blockNames(const Whitelist& whitelist,
                                             const std::vector<std::string>& exceptions = {},
                                             Dropped* dropped = nullptr);

private:
    // Names are stored as a length byte, the mark of the last list that gave the name, and
    // the name's bytes, in chunks that never move, each one large page (LargePages.h).
    static constexpr std::size_t kChunkShift = 21;
    static constexpr std::size_t kChunkBytes = std::size_t(1) << kChunkShift;

    std::string_view nameAt(std::uint64_t ref) const;
    // Calls `f` with every name stored, in the order taken.
    template <typename F> void forEachName(F&& f) const;
    void growTable();
    // A table for `names` names, built afresh.
    void rebuildTable(std::size_t names);
    // True when the name is new to the list being added.
    bool insert(std::string_view name, std::uint64_t hash);

    std::uint64_t* slots() const { return reinterpret_cast<std::uint64_t*>(m_table.data()); }

    std::vector<LargePageBuffer> m_chunks;
    std::size_t m_used = kChunkBytes; // bytes used in the last chunk; full: none yet
    std::size_t m_count = 0;
    std::uint8_t m_list = 1; // the mark of the list being added; 0 marks no list
    // Open addressing, linear probing: 0 is empty, else the upper bits of the name's hash and,
    // below them, its place in the chunks plus one.
    // The table's memory comes zeroed from the kernel and goes back to it whole.
    LargePageBuffer m_table;
    std::size_t m_slotCount = 0;
    int m_shift = 64; // a name's slot is its hash shifted right by this
};

} // namespace trellowind
