/*
 * Checks ParseRange, which reads a Range header against a resource size. It returns whether the
 * whole resource, one inclusive byte span, or nothing can be served. Each row is named and run
 * through one parameterized test.
 */
#include "http/byte_range.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace miravue::player_service {
namespace {

using Kind = RangeRequest::Kind;

// first and last are inclusive byte indexes and are compared only when kind is kPart.
struct Case {
    const char* name;
    std::string header;
    std::int64_t size;
    Kind kind;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Lets gtest print a failing row by its name, header and size instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << " \"" << c.header << "\" of " << c.size;
}

class ParseRangeTest : public testing::TestWithParam<Case> {};

TEST_P(ParseRangeTest, Reads) {
    const Case& c = GetParam();
    const RangeRequest range = ParseRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == Kind::kPart) {
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}

// Worked rows at size 100: bytes=-10 is the last ten bytes, 90 to 99; -500 clamps to 0 to 99;
// 50-5000 is cut to 99; a first byte of 100 is past the end. Several ranges or another unit fall
// back to the whole resource, while a malformed bytes= range is unsatisfiable.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ParseRangeTest,
    testing::Values(Case{"None", "", 100, Kind::kWhole},
                    Case{"FromTo", "bytes=10-19", 100, Kind::kPart, 10, 19},
                    Case{"Spaces", " bytes= 10 - 19 ", 100, Kind::kPart, 10, 19},
                    Case{"OpenEnd", "bytes=90-", 100, Kind::kPart, 90, 99},
                    Case{"Suffix", "bytes=-10", 100, Kind::kPart, 90, 99},
                    Case{"SuffixLongerThanFile", "bytes=-500", 100, Kind::kPart, 0, 99},
                    Case{"LastPastEndIsCut", "bytes=50-5000", 100, Kind::kPart, 50, 99},
                    Case{"LastByte", "bytes=99-99", 100, Kind::kPart, 99, 99},
                    Case{"FirstAtEnd", "bytes=100-", 100, Kind::kUnsatisfiable},
                    Case{"Backwards", "bytes=20-10", 100, Kind::kUnsatisfiable},
                    Case{"EmptySuffix", "bytes=-0", 100, Kind::kUnsatisfiable},
                    Case{"NotANumber", "bytes=a-b", 100, Kind::kUnsatisfiable},
                    Case{"Negative", "bytes=--5", 100, Kind::kUnsatisfiable},
                    Case{"NoDash", "bytes=5", 100, Kind::kUnsatisfiable},
                    Case{"Huge", "bytes=99999999999999999999-", 100, Kind::kUnsatisfiable},
                    Case{"SuffixOfEmptyFile", "bytes=-5", 0, Kind::kUnsatisfiable},
                    Case{"SeveralRangesGetTheWhole", "bytes=0-1,5-6", 100, Kind::kWhole},
                    Case{"OtherUnitIsIgnored", "items=0-5", 100, Kind::kWhole}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace miravue::player_service
