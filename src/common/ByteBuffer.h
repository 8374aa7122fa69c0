#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace trellowind {

// Asks for huge pages where the kernel gives them on request: a 30 MB table then costs a
// few dozen page faults instead of thousands.
void adviseHugePages(void* memory, std::size_t bytes);

// Large blocks, once their pages are touched, are kept for the next large buffer: a command
// that loads, rewrites and reloads a big file would otherwise have the kernel clear fresh
// pages for every step. A block that no request fits is given back before a new one is
// taken, so the peak stays that of the largest step.
void* takeLargeBlock(std::size_t bytes);
void keepLargeBlock(void* memory);
// Gives every kept block back to the system (part of trimming memory).
void releaseLargeBlocks();
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// An allocator for the large buffers of a table. resize() leaves new elements default-
// initialised, so a buffer about to be filled by read() is not zeroed first, and blocks of
// several megabytes are aligned for huge pages.
template <typename T> struct DefaultInitAllocator : std::allocator<T>
{
    using value_type = T;
    DefaultInitAllocator() = default;
    template <typename U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < 4 * kHugePage)
            return std::allocator<T>::allocate(n);
        void* memory = takeLargeBlock(bytes);
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) < 4 * kHugePage)
            std::allocator<T>::deallocate(p, n);
        else
            keepLargeBlock(p);
    }
    template <typename U> bool operator==(const DefaultInitAllocator<U>&) const { return true; }

    template <typename U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using ByteBuffer = std::vector<char, DefaultInitAllocator<char>>;

// Gives back the whole pages of a large buffer's block past its size: a buffer that shrank
// keeps its block, and the pages it filled before would stay resident. The buffer stays
// as it is; a later growth gets fresh pages.
void releaseUnusedPages(ByteBuffer& buffer);
// Gives back the whole pages that lie within [from, to) of a buffer whose bytes there are
// never read again; a later write there gets fresh pages.
void releasePages(char* from, char* to);
// Gives back the pages of the allocator's free memory, in every thread's heap: a thread that
// is done with its buffers and about to take others leaves the pages of the first behind.
void releaseFreeHeap();

inline void append(ByteBuffer& buffer, std::string_view bytes)
{
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

inline std::string_view view(const ByteBuffer& buffer)
{
    return {buffer.data(), buffer.size()};
}

} // namespace trellowind
