/*
 * Tests TrimDownloads and IsInfoHashName in a per-process folder under the system temp directory,
 * made fresh before each test and removed after it. Each download is a folder named by forty
 * repeated characters, holding one file of a given size, with the folder's write time set back by
 * some hours. TrimDownloads is called with a byte limit and the names to keep; the test checks the
 * names it returns and the folders left on disk.
 */
#include "streaming/download_cap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;

class DownloadCapTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process ID in the name keeps concurrent test processes apart; the folder is removed
        // first in case an earlier run left it.
        dir_ = fs::temp_directory_path() / ("download_cap_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A torrent folder of `size` bytes last changed `age` hours ago.
    std::string AddDownload(char digit, std::int64_t size, int age_hours) {
        const std::string hash(40, digit);
        const fs::path folder = dir_ / hash;
        fs::create_directories(folder / "Show");
        std::ofstream(folder / "Show" / "ep.mkv") << std::string(static_cast<size_t>(size), 'x');
        // The time is set only after the folder's contents are made, since creating them changes
        // the folder's write time.
        fs::last_write_time(folder,
                            fs::file_time_type::clock::now() - std::chrono::hours(age_hours));
        return hash;
    }

    fs::path dir_;
};

TEST_F(DownloadCapTest, OldestGoFirstUntilTheRestFits) {
    const std::string oldest = AddDownload('1', 4000, 30);
    const std::string older = AddDownload('2', 3000, 20);
    const std::string newer = AddDownload('3', 2000, 10);
    // 9000 bytes held, 4500 allowed: the two oldest must go, the newest fits alone.
    EXPECT_THAT(TrimDownloads(dir_, 4500, {}), testing::ElementsAre(oldest, older));
    EXPECT_FALSE(fs::exists(dir_ / oldest));
    EXPECT_FALSE(fs::exists(dir_ / older));
    EXPECT_TRUE(fs::exists(dir_ / newer));
}

TEST_F(DownloadCapTest, KeepsTorrentsInUseAndOtherFiles) {
    const std::string playing = AddDownload('a', 4000, 50);
    const std::string old = AddDownload('b', 4000, 40);
    fs::create_directories(dir_ / "my videos");
    std::ofstream(dir_ / "my videos" / "keep.mkv") << std::string(9000, 'k');
    // A limit of 100 is below every size, yet only old goes: the playing hash is kept, and the "my
    // videos" folder, not a forty-character name, is left in place.
    EXPECT_THAT(TrimDownloads(dir_, 100, {playing}), testing::ElementsAre(old));
    EXPECT_TRUE(fs::exists(dir_ / playing));
    EXPECT_TRUE(fs::exists(dir_ / "my videos" / "keep.mkv"));
}

TEST_F(DownloadCapTest, NothingGoesUnderTheCap) {
    AddDownload('c', 1000, 5);
    // A total equal to the limit removes nothing, and a folder that does not exist yields an empty
    // list rather than an error.
    EXPECT_TRUE(TrimDownloads(dir_, 1000, {}).empty());
    EXPECT_TRUE(TrimDownloads(dir_ / "missing", 0, {}).empty());
}

TEST(InfoHashNameTest, OnlyFortyLowerHexDigits) {
    EXPECT_TRUE(IsInfoHashName(std::string(40, 'f')));
    EXPECT_FALSE(IsInfoHashName(std::string(40, 'F')));
    EXPECT_FALSE(IsInfoHashName(std::string(39, 'a')));
    // Refusing uppercase, short names and names with ".." keeps path parts from being taken as a
    // hash.
    EXPECT_FALSE(IsInfoHashName(".." + std::string(38, 'a')));
}

}  // namespace
}  // namespace miravue::player_service
