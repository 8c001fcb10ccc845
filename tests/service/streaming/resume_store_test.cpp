/*
 * Tests a store that keeps per-torrent resume data, the last-played file index and session data
 * under a state folder, each test on a fresh temporary folder. Prepare makes the folders and
 * reports why it could not. Saves replace a whole file and leave no ".part" file behind. Loading
 * missing data gives an empty vector or no value. RemoveTorrent forgets both the resume data and
 * the last file.
 */
#include "streaming/resume_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/file_modes.h"
#endif

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;

class ResumeStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // The random number and the test's name keep parallel runs and different tests apart. The
        // removal clears anything an earlier run left under the same name.
        dir_ = fs::temp_directory_path() /
               ("resume_store_test_" + std::to_string(std::random_device()()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// A 40-character key, the length these tests give every torrent hash.
const std::string kHash(40, 'a');

TEST_F(ResumeStoreTest, SavedDataComesBackAndLeavesNoTemporaryFile) {
    const ResumeStore store(dir_ / "state");
    std::string error;
    ASSERT_TRUE(store.Prepare(error)) << error;
    // The embedded zero byte checks that data is stored as raw bytes, not cut at the first zero.
    const std::vector<char> data = {'d', '\0', 'e'};
    ASSERT_TRUE(store.SaveTorrent(kHash, data));
    EXPECT_EQ(store.LoadTorrent(kHash), data);
    ASSERT_TRUE(store.SaveSession({'s'}));
    EXPECT_EQ(store.LoadSession(), std::vector<char>{'s'});
    // No file with the ".part" extension may remain anywhere once the saves have returned.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

#ifndef _WIN32
TEST_F(ResumeStoreTest, WhatItWritesIsTheOwnersAlone) {
    const OpenUmask open_umask;
    const ResumeStore store(dir_ / "state");
    std::string error;
    ASSERT_TRUE(store.Prepare(error)) << error;
    ASSERT_TRUE(store.SaveTorrent(kHash, {'d'}));
    ASSERT_TRUE(store.SaveLastFile(kHash, 3));
    ASSERT_TRUE(store.SaveSession({'s'}));
    // dir_ does not exist before Prepare, so every level of folder the store creates is checked
    // for owner-only access.
    for (const fs::path& folder : {dir_, dir_ / "state", dir_ / "state" / "resume"}) {
        EXPECT_EQ(ModeOf(folder), 0700) << folder;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "state")) {
        if (entry.is_regular_file()) {
            // Every regular file, whether resume, last-file or session data, must be readable and
            // writable by its owner alone.
            EXPECT_EQ(ModeOf(entry.path()), 0600) << entry.path();
        }
    }
}
#endif

TEST_F(ResumeStoreTest, NothingSavedLoadsEmpty) {
    const ResumeStore store(dir_ / "state");
    // With no Prepare and no folder at all, loading does not fail; it gives empty data.
    EXPECT_TRUE(store.LoadTorrent(kHash).empty());
    EXPECT_TRUE(store.LoadSession().empty());
}

TEST_F(ResumeStoreTest, ASaveReplacesTheWholeFileAndRemoveForgetsIt) {
    const ResumeStore store(dir_ / "state");
    std::string error;
    ASSERT_TRUE(store.Prepare(error));
    ASSERT_TRUE(store.SaveTorrent(kHash, std::vector<char>(1000, 'x')));
    // A 1000-byte save followed by a one-byte save must leave exactly one byte, so a save replaces
    // the file rather than overwriting its start.
    ASSERT_TRUE(store.SaveTorrent(kHash, {'y'}));
    EXPECT_EQ(store.LoadTorrent(kHash), std::vector<char>{'y'});
    store.RemoveTorrent(kHash);
    EXPECT_FALSE(fs::exists(store.TorrentPath(kHash)));
    EXPECT_TRUE(store.LoadTorrent(kHash).empty());
}

TEST_F(ResumeStoreTest, TheFilePlayedLastComesBackUntilTheTorrentIsRemoved) {
    // Here the store sits directly in dir_, so its files lie under dir_/"resume", where the test
    // writes a bad last-file by hand.
    const ResumeStore store(dir_);
    std::string error;
    ASSERT_TRUE(store.Prepare(error)) << error;
    EXPECT_EQ(store.LoadLastFile(kHash), std::nullopt);
    ASSERT_TRUE(store.SaveLastFile(kHash, 3));
    ASSERT_TRUE(store.SaveLastFile(kHash, 12));
    EXPECT_EQ(store.LoadLastFile(kHash), 12);
    // Whatever else is found there is no file number.
    std::ofstream(dir_ / "resume" / (kHash + ".last-file")) << "twelve";
    // Text that is not a number loads as no value, not as zero.
    EXPECT_EQ(store.LoadLastFile(kHash), std::nullopt);
    ASSERT_TRUE(store.SaveLastFile(kHash, 1));
    store.RemoveTorrent(kHash);
    // RemoveTorrent clears the last-file record along with the resume data.
    EXPECT_EQ(store.LoadLastFile(kHash), std::nullopt);
}

TEST_F(ResumeStoreTest, AFolderThatCannotBeMadeIsSaid) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "in the way";
    // A regular file stands where a folder of the path must go, so Prepare cannot make it and must
    // say so. The save after it fails as well.
    const ResumeStore store(dir_ / "file" / "state");
    std::string error;
    EXPECT_FALSE(store.Prepare(error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    EXPECT_FALSE(store.SaveTorrent(kHash, {'x'}));
}

}  // namespace
}  // namespace miravue::player_service
