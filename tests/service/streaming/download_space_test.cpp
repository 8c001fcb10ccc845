#include "streaming/download_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

struct SpaceCase {
    const char* name;
    std::int64_t available;
    std::vector<std::int64_t> still_to_write;
    std::int64_t expected;
};

class SpaceForNewDownloadTest : public testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceForNewDownloadTest, CountsWhatOtherDownloadsWillStillWrite) {
    const SpaceCase& c = GetParam();
    EXPECT_EQ(SpaceForNewDownload(c.available, c.still_to_write), c.expected);
}

constexpr std::int64_t kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceForNewDownloadTest,
    testing::Values(
        SpaceCase{"NothingElseUnderWay", 64 * kMiB, {}, 64 * kMiB},
        // Two 40 MiB files on a 64 MiB disk: the second must see 24 MiB, not 64.
        SpaceCase{"AnotherFileJustStarted", 64 * kMiB, {40 * kMiB}, 24 * kMiB},
        SpaceCase{"SeveralUnderWay", 100 * kMiB, {10 * kMiB, 20 * kMiB, 5 * kMiB}, 65 * kMiB},
        SpaceCase{"PromisedMoreThanThereIs", 30 * kMiB, {40 * kMiB}, 0},
        // A download whose count is past its size (pieces rewritten) promises nothing more.
        SpaceCase{"ADoneDownloadPromisesNothing", 64 * kMiB, {-kMiB, 0}, 64 * kMiB}),
    [](const testing::TestParamInfo<SpaceCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
