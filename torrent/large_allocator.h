#pragma once
// An allocator for the reader's large working arrays: a block of a megabyte or more comes
// from the platform's large memory (huge pages where there are any), a smaller one from the
// heap, as any vector's would.

#include <cstddef>
#include <new>

namespace miravue {

// A block of `bytes` from the platform's large memory when it is large, from the heap
// otherwise; std::bad_alloc when there is none. Out of line, so that a vector's own code,
// which the decoder runs once per value, stays as small as with the standard allocator.
void* AllocateWorkingBlock(std::size_t bytes);
// Gives back a block from AllocateWorkingBlock, with the size it was asked for.
void FreeWorkingBlock(void* block, std::size_t bytes) noexcept;

template <typename T>
class LargeAllocator {
  public:
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    explicit LargeAllocator(const LargeAllocator<U>& /*other*/) {}

    T* allocate(std::size_t count) {
        if (count > kMaxCount) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateWorkingBlock(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        FreeWorkingBlock(block, count * sizeof(T));
    }

    template <typename U>
    friend bool operator==(const LargeAllocator&, const LargeAllocator<U>&) {
        return true;
    }

  private:
    static constexpr std::size_t kMaxCount = static_cast<std::size_t>(-1) / sizeof(T);
};

}  // namespace miravue
