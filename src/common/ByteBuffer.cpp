#include "common/ByteBuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace trellowind {

namespace {

struct Block
{
    void* memory = nullptr;
    std::size_t size = 0;
};

// Every large block is either in use or kept; both lists are short (a table, a text, a list
// of lines), so a linear search does.
constexpr std::size_t kSlots = 16;

struct LargeBlocks
{
    std::mutex mutex;
    std::array<Block, kSlots> inUse{};
    std::array<Block, kSlots> kept{};
};

LargeBlocks& largeBlocks()
{
    static LargeBlocks blocks;
    return blocks;
}

bool remember(std::array<Block, kSlots>& list, Block block)
{
    for (Block& slot : list) {
        if (!slot.memory) {
            slot = block;
            return true;
        }
    }
    return false;
}

} // namespace

void adviseHugePages(void* memory, std::size_t bytes)
{
    // Only a hint: where huge pages are off, nothing changes.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
}

void* takeLargeBlock(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    LargeBlocks& blocks = largeBlocks();
    const std::lock_guard lock(blocks.mutex);
    Block* best = nullptr;
    for (Block& slot : blocks.kept) {
        if (slot.memory && slot.size >= rounded && (!best || slot.size < best->size))
            best = &slot;
    }
    Block block;
    if (best) {
        block = *best;
        *best = {};
    } else {
        // Nothing kept fits: what is kept would only add to the peak.
        for (Block& slot : blocks.kept) {
            std::free(slot.memory);
            slot = {};
        }
        block.memory = std::aligned_alloc(kHugePage, rounded);
        if (!block.memory)
            return nullptr;
        block.size = rounded;
        // Huge pages for the whole ones the request fills only: a huge page is resident as
        // soon as one byte of it is touched, and a 30 MB text would otherwise cost up to 2 MB
        // it never uses, for each such buffer.
        adviseHugePages(block.memory, bytes / kHugePage * kHugePage);
    }
    // With more large buffers at once than there are slots, the extra ones are simply freed
    // when they come back.
    (void)remember(blocks.inUse, block);
    return block.memory;
}

void keepLargeBlock(void* memory)
{
    LargeBlocks& blocks = largeBlocks();
    const std::lock_guard lock(blocks.mutex);
    for (Block& slot : blocks.inUse) {
        if (slot.memory == memory) {
            const Block block = slot;
            slot = {};
            if (!remember(blocks.kept, block))
                std::free(memory);
            return;
        }
    }
    std::free(memory);
}

void releasePages(char* from, char* to)
{
    // A few pages are not worth a system call, and a small range may lie in memory the
    // allocator hands out in pieces.
    if (!from || to <= from || std::size_t(to - from) < kHugePage)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void releaseUnusedPages(ByteBuffer& buffer)
{
    if (buffer.capacity() >= 4 * kHugePage)
        releasePages(buffer.data() + buffer.size(), buffer.data() + buffer.capacity());
}

void releaseFreeHeap()
{
    ::malloc_trim(0);
}

void releaseLargeBlocks()
{
    LargeBlocks& blocks = largeBlocks();
    const std::lock_guard lock(blocks.mutex);
    for (Block& slot : blocks.kept) {
        std::free(slot.memory);
        slot = {};
    }
}

} // namespace trellowind
