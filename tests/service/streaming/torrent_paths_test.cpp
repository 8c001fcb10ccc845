/*
 * Checks which file paths named by a torrent may be placed under its download folder. Relative
 * paths of plain names pass. An empty path, an absolute path, or any "." or ".." component is
 * refused.
 */
#include "streaming/torrent_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct PathCase {
    std::string path;
    bool inside;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.path);
}

class StaysInsideItsFolderTest : public testing::TestWithParam<PathCase> {};

TEST_P(StaysInsideItsFolderTest, Judges) {
    EXPECT_EQ(StaysInsideItsFolder(GetParam().path), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaysInsideItsFolderTest,
                         testing::Values(PathCase{"Show/ep1.mkv", true}, PathCase{"a.mp4", true},
                                         PathCase{"Show/..ep1.mkv", true}, PathCase{"", false},
                                         PathCase{"/etc/passwd", false},
                                         PathCase{"../outside.mp4", false},
                                         PathCase{"Show/../../outside.mp4", false},
                                         PathCase{"Show/./a.mp4", false},
                                         PathCase{"./a.mp4", false}, PathCase{"..", false}));

}  // namespace
}  // namespace miravue::player_service
