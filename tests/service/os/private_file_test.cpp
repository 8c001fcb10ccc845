// What the service writes is the user's alone: files 0600 and the folders it makes 0700, under
// any umask; folders there already are narrowed only when they are the service's own.

#include "os/private_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_modes.h"

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PrivateFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("private_file_test_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(PrivateFileTest, WhatIsWrittenIsTheOwnersAloneWhateverTheUmask) {
    const OpenUmask open_umask;
    std::string error;
    ASSERT_TRUE(MakePrivateFolders(dir_ / "state" / "miravue", error)) << error;
    EXPECT_EQ(ModeOf(dir_ / "state"), 0700);
    EXPECT_EQ(ModeOf(dir_ / "state" / "miravue"), 0700);

    // Over a file that others could read: the bytes are new, and so is the mode.
    const fs::path written = dir_ / "state" / "miravue" / "history.json";
    std::ofstream(written) << "old";
    fs::permissions(written, fs::perms::all);
    ASSERT_TRUE(WritePrivateFile(written, {'n', 'e', 'w'}));
    EXPECT_EQ(Read(written), "new");
    EXPECT_EQ(ModeOf(written), 0600);

    ASSERT_TRUE(CreatePrivateFile(dir_ / "runtime" / "miravue" / "key", "secret", error)) << error;
    EXPECT_EQ(ModeOf(dir_ / "runtime" / "miravue" / "key"), 0600);
    EXPECT_EQ(ModeOf(dir_ / "runtime" / "miravue"), 0700);

    const fs::path log = dir_ / "requests.log";
    {
        const FileHandle file = AppendToPrivateFile(log);
        ASSERT_TRUE(file);
        std::fputs("entry\n", file.get());
    }
    EXPECT_EQ(ModeOf(log), 0600);
    EXPECT_EQ(Read(log), "entry\n");
}

TEST_F(PrivateFileTest, AFolderThereAlreadyIsNarrowedOnlyWhenAsked) {
    const OpenUmask open_umask;
    const fs::path named = dir_ / "Downloads";
    fs::create_directories(named);
    fs::permissions(named, fs::perms(0755));
    std::string error;
    ASSERT_TRUE(MakePrivateFolders(named, error)) << error;
    EXPECT_EQ(ModeOf(named), 0755);  // the user's, named by the user: left as it is

    const fs::path own = dir_ / "miravue";
    fs::create_directories(own);
    fs::permissions(own, fs::perms(0755));
    NarrowOwnFolder(own);
    EXPECT_EQ(ModeOf(own), 0700);

    // A link put in the service's place points elsewhere: what it points at stays as it is.
    const fs::path link = dir_ / "linked";
    fs::create_directory_symlink(named, link);
    NarrowOwnFolder(link);
    EXPECT_EQ(ModeOf(named), 0755);
}

TEST_F(PrivateFileTest, AFolderInTheWayOfOneToMakeIsSaid) {
    std::ofstream(dir_ / "file") << "in the way";
    std::string error;
    EXPECT_FALSE(MakePrivateFolders(dir_ / "file" / "state", error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    EXPECT_FALSE(MakePrivateFolders(dir_ / "file", error));
}

// The torrent engine makes its files and folders itself: the process's mask is what keeps them
// private.
TEST_F(PrivateFileTest, UnderTheServicesMaskWhatOthersCreateIsTheOwnersAlone) {
    const mode_t saved = ::umask(0);
    KeepNewFilesPrivate();
    std::ofstream(dir_ / "piece.mkv") << "data";
    fs::create_directories(dir_ / "torrent" / "Season 1");
    ::umask(saved);
    EXPECT_EQ(ModeOf(dir_ / "piece.mkv"), 0600);
    EXPECT_EQ(ModeOf(dir_ / "torrent"), 0700);
    EXPECT_EQ(ModeOf(dir_ / "torrent" / "Season 1"), 0700);
}

TEST_F(PrivateFileTest, MovingNeverReplacesWhatIsThere) {
    std::ofstream(dir_ / "from") << "moved";
    std::ofstream(dir_ / "taken") << "kept";
    EXPECT_FALSE(MoveWithoutReplacing(dir_ / "from", dir_ / "taken"));
    EXPECT_EQ(Read(dir_ / "from"), "moved");
    EXPECT_EQ(Read(dir_ / "taken"), "kept");

    EXPECT_TRUE(MoveWithoutReplacing(dir_ / "from", dir_ / "free"));
    EXPECT_FALSE(fs::exists(dir_ / "from"));
    EXPECT_EQ(Read(dir_ / "free"), "moved");
}

}  // namespace
}  // namespace miravue::player_service
