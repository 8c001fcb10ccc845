#include "streaming/read_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace miravue::player_service {
namespace {

using Plan = std::map<int, int>;

TEST(WindowPiecesTest, StartsAtTheFirstWindowAndGrowsWithWhatWasReadUpToTheReadAhead) {
    const struct {
        int piece_length;
        std::int64_t read_in_a_row;
        int pieces;
    } cases[] = {
        {32 << 10, 0, 32},                  // a new reader: the first frame's megabyte
        {32 << 10, 128 << 10, 32},          // four times what it read is still less
        {32 << 10, 1 << 20, 128},           // 4 MiB once it has read 1 MiB
        {32 << 10, 6 << 20, 768},           // the whole read-ahead...
        {32 << 10, 1LL << 32, 768},         // ...and never more
        {1 << 20, 0, kMinReadAheadPieces},  // large pieces still get a window worth having
        {1 << 20, 64 << 20, 24},
        {16 << 20, 64 << 20, kMinReadAheadPieces},
        {0, 0, kMinReadAheadPieces},
        {32 << 10, -5, 32},  // a reader before its start counts as new
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPieces(c.piece_length, c.read_in_a_row), c.pieces)
            << c.piece_length << " " << c.read_in_a_row;
    }
}

struct PlanCase {
    const char* name;
    std::vector<ReaderWindow> newest_first;
    Plan expected;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class PlanDeadlinesTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanDeadlinesTest, GivesEachPieceItsDeadline) {
    EXPECT_EQ(PlanDeadlines(GetParam().newest_first), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanDeadlinesTest,
    testing::Values(PlanCase{"NoReaders", {}, {}},
                    PlanCase{
                        "OneReaderInPlayOrder", {{10, 100, 3}}, {{10, 0}, {11, 150}, {12, 300}}},
                    PlanCase{"WindowStopsAtTheFilesLastPiece", {{98, 99, 4}}, {{98, 0}, {99, 150}}},
                    // The older reader's window starts half a step behind the newest one's.
                    PlanCase{"OlderReaderComesSecond",
                             {{50, 100, 2}, {0, 100, 2}},
                             {{50, 0}, {51, 150}, {0, 75}, {1, 225}}},
                    // Each reader's window is its own: a new one's is short.
                    PlanCase{"EachReaderHasItsOwnWindow",
                             {{50, 100, 1}, {0, 100, 3}},
                             {{50, 0}, {0, 75}, {1, 225}, {2, 375}}},
                    // Where windows overlap, the sooner deadline holds.
                    PlanCase{"OverlapKeepsTheSoonerDeadline",
                             {{5, 100, 3}, {4, 100, 3}},
                             {{5, 0}, {6, 150}, {7, 300}, {4, 75}}}),
    [](const testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
