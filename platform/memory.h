#pragma once

namespace quillomar {

// Tunes the C library's allocator for a process that streams files in chunks of about a
// mebibyte: blocks below 4 MiB come from the heap, and up to 64 MiB that the heap has freed is
// kept for reuse rather than handed back to the system at once. Without it, every new chunk of a
// file stream may land on pages the allocator has just returned, and touching them costs one page
// fault per 4 KiB: on a virtual machine that more than doubles the cost of a crossing.
//
// The threads share two heaps (arenas) rather than one each: with dozens of threads (the image
// library's workers among them) every arena would keep its own freed memory, and the 64 MiB kept
// above applies to each.
//
// Affects the whole process. Call it once at start-up, before other threads start; the
// application's entry point does, and so do the benchmarks. Never throws.
void tuneAllocatorForStreaming();

// Hands the memory the allocator holds freed back to the system, whatever it keeps for reuse.
// Call it when much has just been let go (a phone's thumbnails, a screen's pictures). Takes a few
// milliseconds at most; may be called from any thread. Never throws.
void giveFreedMemoryBack();

} // namespace quillomar
