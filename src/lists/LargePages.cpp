/*
 * Maps private anonymous memory straight from the kernel and hints that large pages should back
 * it. For 2 MiB or more, the constructor trims the mapping to a large-page boundary and calls
 * adviseLargePages(); smaller buffers get whole small pages and no hint. A move hands the mapping
 * over, so one buffer at a time owns it and unmaps it.
 */
#include "lists/LargePages.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace trellowind {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Below this a buffer is rounded up to whole small pages only: a large page would be mostly
// unused.
constexpr std::size_t kLargeFrom = kLargePage;

std::size_t smallPage()
{
    static const std::size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t(4096);
    }();
    return size;
}

std::size_t roundUp(std::size_t bytes, std::size_t to)
{
    return (bytes + to - 1) / to * to;
}

} // namespace

void adviseLargePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so only large pages wholly inside the range are
    // advised: 5 MiB starting at 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t from = roundUp(begin, kLargePage);
    const std::uintptr_t to = (begin + bytes) / kLargePage * kLargePage;
    if (to > from)
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

LargePageBuffer::LargePageBuffer(std::size_t bytes)
{
    // mmap refuses a length of zero, so an empty buffer maps nothing and data() stays null.
    if (bytes == 0)
        return;
    const bool large = bytes >= kLargeFrom;
    const std::size_t mapped = roundUp(bytes, large ? kLargePage : smallPage());
    // A large buffer is mapped one large page longer, and what lies outside the aligned part
    // is given back at once.
    const std::size_t asked = large ? mapped + kLargePage : mapped;
    void* at = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    char* begin = static_cast<char*>(at);
    if (large) {
        // mmap promises small-page alignment only. For 3 MiB, mapped is 4 MiB and asked 6; placed
        // at 1 MiB, the buffer keeps 2 to 6 and returns 1 to 2 and 6 to 7.
        char* aligned =
            reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(begin), kLargePage));
        if (aligned > begin)
            munmap(begin, std::size_t(aligned - begin));
        const std::size_t tail = std::size_t(begin + asked - (aligned + mapped));
        if (tail > 0)
            munmap(aligned + mapped, tail);
        begin = aligned;
        adviseLargePages(begin, mapped);
    }
    m_data = begin;
    m_size = bytes;
    m_mapped = mapped;
}

LargePageBuffer::~LargePageBuffer()
{
    release();
}

LargePageBuffer::LargePageBuffer(LargePageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0))
{}

LargePageBuffer& LargePageBuffer::operator=(LargePageBuffer&& other) noexcept
{
    if (this != &other) {
        // The old mapping must go first: the next line overwrites the only pointer to it.
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void LargePageBuffer::release() noexcept
{
    if (m_data)
        munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

} // namespace trellowind
