// A history file that is no history is never written over: it is kept aside, byte for byte,
// a new history starts, and the history page says so once.

#include "history/history_keeper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/file_modes.h"
#endif

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode writes the bytes exactly, with no newline translation.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The duration is fixed, so entries differ only in address and position.
HistoryEntry Play(const std::string& address, double position) {
    HistoryEntry entry;
    entry.address = address;
    entry.position = position;
    entry.duration = 5400;
    return entry;
}

// A history as the service writes it, of one play.
std::string GoodHistory() {
    // The fixture is built through PlayHistory::ToJson, so it has the exact form the service
    // writes.
    PlayHistory history;
    history.Note(Play("http://films.example/a.mp4", 120));
    return history.ToJson();
}

class HistoryKeeperTest : public testing::Test {
  protected:
    void SetUp() override {
        // A random suffix keeps concurrent runs apart; remove_all clears anything left by an
        // earlier run.
        dir_ = fs::temp_directory_path() /
               ("history_keeper_test_" + std::to_string(std::random_device()()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The files kept aside, oldest first.
    std::vector<fs::path> KeptAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("history.json.broken-")) {
                found.push_back(entry.path());
            }
        }
        // The name ends in a UTC timestamp, so name order is time order.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
    fs::path path() const { return dir_ / "history.json"; }
};

struct BrokenCase {
    const char* name;
    std::string bytes;
};

class BrokenHistoryTest : public HistoryKeeperTest,
                          public testing::WithParamInterface<BrokenCase> {};

// Steps: a broken file is kept aside on load, the keeper starts empty, and its notice is given
// once. A new history is then written and read back with no notice, while the copy kept aside
// stays unchanged.
TEST_P(BrokenHistoryTest, IsKeptAsideAndANewHistoryStartsWithANoticeOnce) {
    const std::string& bytes = GetParam().bytes;
    Write(path(), bytes);
    {
        HistoryKeeper keeper(path());
        EXPECT_TRUE(keeper.Entries().empty());
        const std::vector<fs::path> aside = KeptAside();
        ASSERT_EQ(aside.size(), 1u);
        // The name is history.json.broken- followed by a UTC date and time in the compact form,
        // e.g. 20240101T120000Z.
        EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                     std::regex(R"(history\.json\.broken-\d{8}T\d{6}Z)")))
            << aside[0];
        EXPECT_EQ(Read(aside[0]), bytes);
        const std::string notice = keeper.TakeNotice();
        EXPECT_THAT(notice, HasSubstr(aside[0].string()));
        EXPECT_THAT(notice, HasSubstr("could not be read"));
        EXPECT_EQ(keeper.TakeNotice(), "");

        // write_now makes the entry reach the file before the keeper is destroyed at the end of
        // the block, so the second keeper can read it.
        keeper.Note(Play("http://films.example/b.mp4", 300), /*write_now=*/true);
    }
    HistoryKeeper again(path());
    ASSERT_EQ(again.Entries().size(), 1u);
    EXPECT_EQ(again.Entries()[0].address, "http://films.example/b.mp4");
    EXPECT_EQ(again.TakeNotice(), "");
    ASSERT_EQ(KeptAside().size(), 1u);
    EXPECT_EQ(Read(KeptAside()[0]), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenHistoryTest,
    testing::Values(BrokenCase{"OneAppendedByte", GoodHistory() + "x"},
                    BrokenCase{"Truncated", GoodHistory().substr(0, GoodHistory().size() / 2)},
                    // Well-formed, but past what a history of ours can grow to.
                    BrokenCase{"Oversized", GoodHistory() + std::string((4 << 20) + 1, ' ')},
                    BrokenCase{"NotAnObject", "[" + GoodHistory() + "]"},
                    BrokenCase{"NoListOfPlays",
                               R"({"version": 1, "plays": {"address": "http://a/"}})"},
                    BrokenCase{"Empty", ""}),
    [](const testing::TestParamInfo<BrokenCase>& test) { return std::string(test.param.name); });

TEST_F(HistoryKeeperTest, AGoodHistoryIsReadWithoutANotice) {
    Write(path(), GoodHistory());
    HistoryKeeper keeper(path());
    ASSERT_EQ(keeper.Entries().size(), 1u);
    EXPECT_EQ(keeper.Entries()[0].position, 120);
    EXPECT_EQ(keeper.TakeNotice(), "");
    EXPECT_TRUE(KeptAside().empty());
}

TEST_F(HistoryKeeperTest, NoFileIsAFirstStartWithoutANotice) {
    HistoryKeeper keeper(path());
    EXPECT_TRUE(keeper.Entries().empty());
    EXPECT_EQ(keeper.TakeNotice(), "");
    // Only loading a missing history creates no file.
    EXPECT_FALSE(fs::exists(path()));
}

// Broken twice within a second: the second one kept aside takes a name of its own.
TEST_F(HistoryKeeperTest, AFileKeptAsideIsNeverWrittenOver) {
    Write(path(), "first{");
    HistoryKeeper first(path());
    Write(path(), "second{");
    // Both files are kept aside within the same second, so the timestamp alone would give both the
    // same name.
    HistoryKeeper second(path());
    const std::vector<fs::path> aside = KeptAside();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> kept = {Read(aside[0]), Read(aside[1])};
    // The contents are sorted before comparing, because this check does not depend on which file
    // got which name.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first{", "second{"}));
    // The second keeper's notice names the later-sorting file, the one it made.
    EXPECT_THAT(second.TakeNotice(), HasSubstr(aside[1].filename().string()));
}

#ifndef _WIN32
TEST_F(HistoryKeeperTest, TheFileAndTheFolderItMakesAreTheOwnersAlone) {
    const OpenUmask open_umask;
    // The keeper has to create both missing folders.
    const fs::path nested = dir_ / "state" / "miravue" / "history.json";
    HistoryKeeper keeper(nested);
    keeper.Note(Play("http://films.example/c.mp4", 60), /*write_now=*/true);
    EXPECT_EQ(ModeOf(nested), 0600);
    EXPECT_EQ(ModeOf(nested.parent_path()), 0700);
    // dir_ itself is made by the test and is not checked.
    EXPECT_EQ(ModeOf(nested.parent_path().parent_path()), 0700);
}
#endif

}  // namespace
}  // namespace miravue::player_service
