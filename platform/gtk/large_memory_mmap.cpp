// Large blocks as anonymous mappings advised for transparent huge pages. Where the system
// only gives huge pages on request ("madvise", the common default), this is the request;
// where it gives none, the advice is refused and the block works the same in small pages.

#include <sys/mman.h>

#include <cstdint>

#include "platform/large_memory.h"

namespace miravue::platform {

namespace {

// The size of a huge page on x86-64 and arm64. A mapping whose length is a multiple of it
// is placed on such a boundary, so that all of it can be held in huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kHugePage) {
        return nullptr;
    }
    const std::size_t length = MappedLength(bytes);
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void FreeLarge(void* block, std::size_t bytes) {
    if (block != nullptr) {
        munmap(block, MappedLength(bytes));
    }
}

}  // namespace miravue::platform
