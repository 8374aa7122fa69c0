#include "common/ByteBuffer.h"

#include <sys/mman.h>

namespace trellowind {

void adviseHugePages(void* memory, std::size_t bytes)
{
    // Only a hint: where huge pages are off, nothing changes.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
}

} // namespace trellowind
