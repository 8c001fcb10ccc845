// The reader's large working arrays: a vector in large memory holds what is written to it on
// either side of the size where blocks start to come from the platform, through growth and
// moves; a large block reads as zeros until written.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/large_memory.h"
#include "torrent/large_allocator.h"

namespace miravue {
namespace {

using Words = std::vector<std::uint64_t, LargeAllocator<std::uint64_t>>;

constexpr std::size_t kWordsPerMiB = (std::size_t{1} << 20) / sizeof(std::uint64_t);

class LargeAllocatorTest : public testing::TestWithParam<std::size_t> {};

TEST_P(LargeAllocatorTest, HoldsEveryWordThroughGrowthAndMoves) {
    const std::size_t count = GetParam();
    Words words;
    for (std::size_t i = 0; i < count; ++i) {
        words.push_back(i * 2654435761u);
    }
    Words moved = std::move(words);
    Words copied = moved;
    copied.shrink_to_fit();
    ASSERT_EQ(moved.size(), count);
    ASSERT_EQ(copied.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(moved[i], i * 2654435761u) << i;
        ASSERT_EQ(copied[i], moved[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeAllocatorTest,
                         testing::Values(std::size_t{1}, std::size_t{1000}, kWordsPerMiB - 1,
                                         kWordsPerMiB, 3 * kWordsPerMiB + 5),
                         [](const testing::TestParamInfo<std::size_t>& size) {
                             return "Words" + std::to_string(size.param);
                         });

TEST(LargeMemory, BlockReadsAsZerosUntilWrittenAndKeepsWhatIsWritten) {
    constexpr std::size_t kBytes = (std::size_t{5} << 20) + 3;
    auto* block = static_cast<std::uint8_t*>(platform::AllocateLarge(kBytes));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kBytes; i += 4093) {
        ASSERT_EQ(block[i], 0) << i;
        block[i] = static_cast<std::uint8_t>(i | 1);
    }
    block[kBytes - 1] = 0x5a;
    for (std::size_t i = 0; i < kBytes; i += 4093) {
        ASSERT_EQ(block[i], static_cast<std::uint8_t>(i | 1)) << i;
    }
    EXPECT_EQ(block[kBytes - 1], 0x5a);
    platform::FreeLarge(block, kBytes);
}

TEST(LargeMemory, NothingIsGivenForNoBytes) {
    EXPECT_EQ(platform::AllocateLarge(0), nullptr);
}

}  // namespace
}  // namespace miravue
