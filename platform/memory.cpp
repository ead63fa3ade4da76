/*
 * Applies the header's allocator settings through glibc's mallopt and malloc_trim.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace quillomar {

void tuneAllocatorForStreaming() {
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_ARENA_MAX, 2);
}

void giveFreedMemoryBack() { ::malloc_trim(0); }

} // namespace quillomar
