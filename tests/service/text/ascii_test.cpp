// Splitting names into words, as file names and "#!" lines are read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/ascii.h"

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each character of the second argument is a separator. Runs of separators, and ones at either
// end, produce no empty words; an empty separator set returns the whole text as one word.
TEST(SplitWordsTest, TheRunsBetweenTheSeparatorsNoneEmpty) {
    EXPECT_THAT(SplitWords("Film.2024.en.forced", "."),
                ElementsAre("Film", "2024", "en", "forced"));
    EXPECT_THAT(SplitWords("[Group] Show - 02 (1080p)", "._- []()"),
                ElementsAre("Group", "Show", "02", "1080p"));
    EXPECT_THAT(SplitWords(" /usr/bin/env\t python3 \r", " \t\r"),
                ElementsAre("/usr/bin/env", "python3"));
    EXPECT_THAT(SplitWords("", " "), IsEmpty());
    EXPECT_THAT(SplitWords("...", "."), IsEmpty());
    EXPECT_THAT(SplitWords("one", ""), ElementsAre("one"));
}

}  // namespace
}  // namespace miravue::player_service
