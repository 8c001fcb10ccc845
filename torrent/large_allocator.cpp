// Working blocks: large ones in the platform's large memory, small ones on the heap.

#include "torrent/large_allocator.h"

#include "platform/large_memory.h"

namespace miravue {

namespace {

// Below this, the few page faults a block costs are not worth a mapping of its own.
constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

}  // namespace

void* AllocateWorkingBlock(std::size_t bytes) {
    if (bytes < kLargeBytes) {
        return ::operator new(bytes);
    }
    void* block = platform::AllocateLarge(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void FreeWorkingBlock(void* block, std::size_t bytes) noexcept {
    if (bytes < kLargeBytes) {
        ::operator delete(block, bytes);
    } else {
        platform::FreeLarge(block, bytes);
    }
}

}  // namespace miravue
