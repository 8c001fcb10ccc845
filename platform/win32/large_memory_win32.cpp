// Large blocks as committed virtual memory: zero pages the system fills in on first touch.
// Huge pages on Windows need a privilege a user rarely holds, so none are asked for.

#include <windows.h>

#include "platform/large_memory.h"

namespace miravue::platform {

void* AllocateLarge(std::size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* block, std::size_t /*bytes*/) {
    if (block != nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}

}  // namespace miravue::platform
