// yt-dlp kept running: the same process answers page after page as a new yt-dlp would, and a
// new one takes over when it is stuck or the program on disk changes.

#include "resolve/warm_ytdlp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "resolve/ytdlp_resolver.h"

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The interpreter is read from the first line. Interpreter arguments are dropped, and env's name
// is taken even after -S. Any other interpreter, a bare env, a first line that is no script line,
// or an empty line gives "".
TEST(PythonOfTest, TheInterpreterOfAPythonProgramOnly) {
    const struct {
        const char* first_line;
        const char* python;
    } cases[] = {
        {"#!/usr/bin/python3", "/usr/bin/python3"},
        {"#!/usr/bin/env python3", "python3"},
        {"#! /opt/venv/bin/python3.11 -I", "/opt/venv/bin/python3.11"},
        {"#!/usr/bin/env -S python3 -X utf8", "python3"},
        {"#!/bin/sh", ""},
        {"#!/usr/bin/env bash", ""},
        {"#!/usr/bin/env", ""},
        {"\x7f"
         "ELF\x02\x01\x01",
         ""},  // a single executable build
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PythonOf(c.first_line), c.python) << c.first_line;
    }
}

// Gives each test a fresh directory. It holds a copy of the fake Python yt-dlp, which a test may
// edit, and its site data. FAKE_YTDLP_PIDS names the file the tests expect to gain one line, the
// answering process's pid, per page.
class WarmYtDlpTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A copy, which a test may change as an update would.
        fs::copy(fs::path(MIRAVUE_PLAYER_TEST_DATA) / "fake-yt-dlp-python", dir_ / "bin",
                 fs::copy_options::recursive);
        fs::copy(fs::path(MIRAVUE_PLAYER_TEST_DATA) / "ytdlp_site.json", dir_);
        setenv("FAKE_YTDLP_PIDS", pids_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("FAKE_YTDLP_PIDS");
        fs::remove_all(dir_);
    }

    std::string Program() const { return (dir_ / "bin" / "yt-dlp").string(); }

    // Reads one pid per line, in the order the pages were answered.
    std::vector<std::string> Pids() const {
        std::ifstream in(pids_);
        std::vector<std::string> pids;
        for (std::string line; std::getline(in, line);) {
            pids.push_back(line);
        }
        return pids;
    }

    // The process id in the name keeps test processes that run at once out of each other's
    // directory.
    const fs::path dir_ = fs::temp_directory_path() / ("miravue_warm_" + std::to_string(getpid()));
    const fs::path pids_ = dir_ / "pids";
};

const std::vector<std::string> kArgs = {"-J", "--", "https://www.example/watch"};

// Three good pages and one that fails leave four lines holding one pid. That pid is warm.pid(), so
// a failing page does not replace the process.
TEST_F(WarmYtDlpTest, OneProcessAnswersPageAfterPageAsANewYtDlpWould) {
    WarmYtDlp warm(Program());
    for (int i = 0; i < 3; ++i) {
        // Each page gets 20 s and at most 1 MiB (1 << 20 bytes) of output.
        const auto run = warm.Run(kArgs, std::chrono::seconds(20), 1 << 20);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exit_code, 0);
        EXPECT_THAT(run->out, HasSubstr("\"title\": \"A ball and a tone\""));
    }
    const auto failed = warm.Run({"-J", "--", "https://www.example/unsupported"},
                                 std::chrono::seconds(20), 1 << 20);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->exit_code, 1);
    EXPECT_THAT(failed->err, HasSubstr("ERROR: [generic] Unsupported URL: "));
    const std::vector<std::string> pids = Pids();
    ASSERT_EQ(pids.size(), 4u);
    EXPECT_EQ(std::set<std::string>(pids.begin(), pids.end()).size(), 1u);
    EXPECT_EQ(pids[0], std::to_string(warm.pid()));
}

// Past its 500 ms, the slow page is reported as timed out and pid() drops to 0. The next page is
// answered by a different process: the first two lines match and the third differs.
TEST_F(WarmYtDlpTest, AStuckPageTimesOutAndTheNextHasANewProcess) {
    WarmYtDlp warm(Program());
    ASSERT_TRUE(warm.Run(kArgs, std::chrono::seconds(20), 1 << 20));
    const auto stuck =
        warm.Run({"-J", "--", "https://www.example/slow"}, std::chrono::milliseconds(500), 1 << 20);
    ASSERT_TRUE(stuck);
    EXPECT_TRUE(stuck->timed_out);
    EXPECT_EQ(warm.pid(), 0);
    ASSERT_TRUE(warm.Run(kArgs, std::chrono::seconds(20), 1 << 20));
    const std::vector<std::string> pids = Pids();
    ASSERT_EQ(pids.size(), 3u);
    EXPECT_EQ(pids[0], pids[1]);
    EXPECT_NE(pids[1], pids[2]);
}

TEST_F(WarmYtDlpTest, AnUpdatedYtDlpIsLoadedAfresh) {
    WarmYtDlp warm(Program());
    ASSERT_TRUE(warm.Run(kArgs, std::chrono::seconds(20), 1 << 20));
    const int first = warm.pid();
    // Appending a line changes the program on disk, so the next Run must start another process.
    std::ofstream(Program(), std::ios::app) << "# 2099.01.02\n";
    ASSERT_TRUE(warm.Run(kArgs, std::chrono::seconds(20), 1 << 20));
    EXPECT_NE(warm.pid(), first);
    EXPECT_NE(warm.pid(), 0);
}

// A program that is not Python cannot be kept running. Run returns nothing and leaves no process,
// yet the resolver still resolves the page.
TEST_F(WarmYtDlpTest, AYtDlpThatIsNoPythonProgramIsRunOncePerPage) {
    WarmYtDlp warm(std::string(MIRAVUE_PLAYER_TEST_DATA) + "/fake-yt-dlp");
    EXPECT_FALSE(warm.Run(kArgs, std::chrono::seconds(20), 1 << 20));
    EXPECT_EQ(warm.pid(), 0);
    // The resolver then runs it as before.
    YtDlpResolver resolver(YtDlpSettings{std::string(MIRAVUE_PLAYER_TEST_DATA) + "/fake-yt-dlp",
                                         std::chrono::seconds(20),
                                         "",
                                         "",
                                         {}});
    EXPECT_TRUE(resolver.Resolve("https://www.example/watch").ok);
}

// Both pages, the good one and the unsupported one, are answered by one process, shown by two
// equal pid lines. The failure comes back as "no video was found".
TEST_F(WarmYtDlpTest, TheResolverUsesTheWarmOne) {
    YtDlpResolver resolver(YtDlpSettings{Program(), std::chrono::seconds(20), "", "", {}});
    const Resolution first = resolver.Resolve("https://www.example/watch");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.media.url, "https://cdn.example/v/720.mp4?sig=a%2Bb");
    const Resolution failed = resolver.Resolve("https://www.example/unsupported");
    EXPECT_THAT(failed.error, HasSubstr("no video was found"));
    const std::vector<std::string> pids = Pids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_EQ(pids[0], pids[1]);
}

}  // namespace
}  // namespace miravue::player_service
