#pragma once

#include <cstddef>

namespace trellowind {

// Asks the kernel to back the 2 MiB-aligned part of [data, data + bytes) with large pages.
// Where every fresh 4 KiB page costs a fault (a virtual machine's most of all), an update that
// touches a hundred megabytes of new memory spends a third of its time in them; a large page
// costs one fault for 512 of them. A hint only: nothing changes where it is not honoured.
void adviseLargePages(void* data, std::size_t bytes);

// Zeroed memory of a fixed size, mapped straight from the kernel and aligned to 2 MiB so that
// adviseLargePages() covers all of it, and given back whole when it goes: a table or a store
// of names that must not stay behind in the allocator once it is let go.
class LargePageBuffer
{
public:
    LargePageBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit LargePageBuffer(std::size_t bytes);
    ~LargePageBuffer();
    LargePageBuffer(LargePageBuffer&& other) noexcept;
    LargePageBuffer& operator=(LargePageBuffer&& other) noexcept;
    LargePageBuffer(const LargePageBuffer&) = delete;
    LargePageBuffer& operator=(const LargePageBuffer&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    void release() noexcept;

    char* m_data = nullptr;
    std::size_t m_size = 0;   // as asked for
    std::size_t m_mapped = 0; // as mapped: whole pages
};

} // namespace trellowind
