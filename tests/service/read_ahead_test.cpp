/*
 * Checks how many pieces the read-ahead window spans for a given piece size, and how PlanDeadlines
 * turns the readers' positions, newest first, into one deadline per piece.
 */
#include "streaming/read_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace miravue::player_service {
namespace {

using Plan = std::map<int, int>;

TEST(WindowPiecesTest, SpansTheReadAheadBytesButNeverFewerThanTheMinimum) {
    // 24 pieces of 1 MiB and 96 of 256 KiB both span 24 MiB; for 16 MiB pieces that span falls
    // below the minimum, and a zero piece size also gets the minimum.
    EXPECT_EQ(WindowPieces(1 << 20), 24);
    EXPECT_EQ(WindowPieces(256 << 10), 96);
    EXPECT_EQ(WindowPieces(16 << 20), kMinReadAheadPieces);
    EXPECT_EQ(WindowPieces(0), kMinReadAheadPieces);
}

// Each ReaderWindow pairs the reader's current piece with the file's last piece, which is where
// its window is cut off.
struct PlanCase {
    const char* name;
    std::vector<ReaderWindow> newest_first;
    int window;
    Plan expected;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class PlanDeadlinesTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanDeadlinesTest, GivesEachPieceItsDeadline) {
    EXPECT_EQ(PlanDeadlines(GetParam().newest_first, GetParam().window), GetParam().expected);
}

// With {10, 100} and a window of 3, pieces 10, 11 and 12 get 0, 150 and 300. In the overlap case
// the older reader at 4 gets 75, 225 and 375, while pieces 5 and 6 keep the newest reader's 0 and
// 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanDeadlinesTest,
    testing::Values(PlanCase{"NoReaders", {}, 4, {}},
                    PlanCase{
                        "OneReaderInPlayOrder", {{10, 100}}, 3, {{10, 0}, {11, 150}, {12, 300}}},
                    PlanCase{"WindowStopsAtTheFilesLastPiece", {{98, 99}}, 4, {{98, 0}, {99, 150}}},
                    // The older reader's window starts half a step behind the newest one's.
                    PlanCase{"OlderReaderComesSecond",
                             {{50, 100}, {0, 100}},
                             2,
                             {{50, 0}, {51, 150}, {0, 75}, {1, 225}}},
                    // Where windows overlap, the sooner deadline holds.
                    PlanCase{"OverlapKeepsTheSoonerDeadline",
                             {{5, 100}, {4, 100}},
                             3,
                             {{5, 0}, {6, 150}, {7, 300}, {4, 75}}}),
    [](const testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
