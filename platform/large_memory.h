#pragma once
// Memory for large working arrays that are filled once and read for a moment (a torrent's
// tokens). Each page touched for the first time costs a page fault; the Linux backend asks
// for huge pages where the system grants them, so that filling megabytes costs a few faults
// rather than one per 4 KiB. The bytes read as zeros until written.

#include <cstddef>

namespace miravue::platform {

// A block of at least `bytes` bytes, aligned for any type; null when there is no memory.
void* AllocateLarge(std::size_t bytes);
// Gives back a block from AllocateLarge, with the size it was asked for.
void FreeLarge(void* block, std::size_t bytes);

}  // namespace miravue::platform
