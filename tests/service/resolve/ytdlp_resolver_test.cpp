#include "resolve/ytdlp_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/regex_matchers.h"

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::string FakeYtDlp() {
    return std::string(MIRAVUE_PLAYER_TEST_DATA) + "/fake-yt-dlp";
}

YtDlpResolver MakeResolver(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return YtDlpResolver(YtDlpSettings{FakeYtDlp(), timeout, "", "", {}});
}

TEST(YtDlpResolverTest, RunsTheGivenProgramWithTheAddressAfterTheOptions) {
    const auto args_file =
        std::filesystem::temp_directory_path() / ("fake_ytdlp_args_" + std::to_string(getpid()));
    setenv("FAKE_YTDLP_ARGS", args_file.c_str(), 1);
    YtDlpResolver resolver = MakeResolver();
    const Resolution resolution = resolver.Resolve("-x; rm -rf ~ https://www.example/watch");
    unsetenv("FAKE_YTDLP_ARGS");
    ASSERT_TRUE(resolution.ok) << resolution.error;
    EXPECT_EQ(resolution.media.url, "https://cdn.example/v/720.mp4?sig=a%2Bb");

    std::ifstream in(args_file);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        args.push_back(line);
    }
    std::filesystem::remove(args_file);
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], "-J");
    EXPECT_EQ(args[1], "--no-playlist");
    EXPECT_THAT(std::vector<std::string>(args.end() - 2, args.end()),
                ElementsAre("--", "-x; rm -rf ~ https://www.example/watch"));
    // No configuration file of yt-dlp's own finding is read.
    EXPECT_THAT(args, testing::Contains("--ignore-config"));
    EXPECT_THAT(args, testing::Not(testing::Contains("--config-locations")));
    EXPECT_THAT(args, testing::Not(testing::Contains("--cookies-from-browser")));
    // Every request of its own goes through the service's guard, with a credential of this run.
    const auto proxy = std::find(args.begin(), args.end(), "--proxy");
    ASSERT_NE(proxy, args.end());
    ASSERT_NE(proxy + 1, args.end());
    EXPECT_THAT(*(proxy + 1), FullyMatches("http://miravue:[0-9a-f]{32}@127\\.0\\.0\\.1:[0-9]+"));
}

TEST(YtDlpResolverTest, ReadsOnlyTheConfigurationItIsGiven) {
    const auto args_file = std::filesystem::temp_directory_path() /
                           ("fake_ytdlp_config_args_" + std::to_string(getpid()));
    setenv("FAKE_YTDLP_ARGS", args_file.c_str(), 1);
    YtDlpResolver resolver(
        YtDlpSettings{FakeYtDlp(), std::chrono::seconds(20), "/etc/mine.conf", "firefox:work", {}});
    const Resolution resolution = resolver.Resolve("https://www.example/watch");
    unsetenv("FAKE_YTDLP_ARGS");
    ASSERT_TRUE(resolution.ok) << resolution.error;
    std::ifstream in(args_file);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        args.push_back(line);
    }
    std::filesystem::remove(args_file);
    const auto at = std::find(args.begin(), args.end(), "--config-locations");
    ASSERT_NE(at, args.end());
    ASSERT_NE(at + 1, args.end());
    EXPECT_EQ(*(at + 1), "/etc/mine.conf");
    EXPECT_THAT(args, testing::Contains("--ignore-config"));
    // The browser the viewer named signs in; by default no browser's cookies are read.
    const auto cookies = std::find(args.begin(), args.end(), "--cookies-from-browser");
    ASSERT_NE(cookies, args.end());
    ASSERT_NE(cookies + 1, args.end());
    EXPECT_EQ(*(cookies + 1), "firefox:work");
}

TEST(YtDlpResolverTest, NoMoreThanTwoRunAtOnce) {
    const auto started =
        std::filesystem::temp_directory_path() / ("fake_ytdlp_started_" + std::to_string(getpid()));
    std::filesystem::remove_all(started);
    std::filesystem::create_directories(started);
    setenv("FAKE_YTDLP_STARTED", started.c_str(), 1);
    YtDlpResolver resolver = MakeResolver(std::chrono::seconds(3));
    std::vector<std::thread> slow;
    for (int i = 0; i < kMaxConcurrentResolutions; ++i) {
        slow.emplace_back([&resolver] { resolver.Resolve("https://www.example/slow"); });
    }
    // Once both helpers run, a third page is refused at once, with no helper started for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto running = [&] {
        return std::distance(std::filesystem::directory_iterator(started),
                             std::filesystem::directory_iterator());
    };
    while (running() < kMaxConcurrentResolutions && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(running(), kMaxConcurrentResolutions);
    const Resolution third = resolver.Resolve("https://www.example/watch");
    EXPECT_TRUE(third.busy);
    EXPECT_FALSE(third.ok);
    EXPECT_THAT(third.error, HasSubstr("already reading"));
    for (std::thread& thread : slow) {
        thread.join();
    }
    unsetenv("FAKE_YTDLP_STARTED");
    EXPECT_EQ(running(), kMaxConcurrentResolutions);
    // With the two done, the next one runs.
    EXPECT_TRUE(resolver.Resolve("https://www.example/watch").ok);
    std::filesystem::remove_all(started);
}

TEST(YtDlpResolverTest, TheErrorIsInAViewersWordsAndTheDetailsAreYtDlpsOwn) {
    YtDlpResolver resolver = MakeResolver();
    const Resolution resolution = resolver.Resolve("https://www.example/unsupported");
    EXPECT_FALSE(resolution.ok);
    EXPECT_THAT(resolution.error, HasSubstr("no video was found on this page"));
    EXPECT_EQ(resolution.details, "yt-dlp said: Unsupported URL: https://www.example/unsupported");
}

TEST(YtDlpResolverTest, TimesOut) {
    YtDlpResolver resolver = MakeResolver(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const Resolution resolution = resolver.Resolve("https://www.example/slow");
    EXPECT_FALSE(resolution.ok);
    EXPECT_THAT(resolution.error, HasSubstr("did not finish"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(YtDlpResolverTest, MissingProgramSaysHowToGetIt) {
    YtDlpResolver resolver(
        YtDlpSettings{"/nonexistent/yt-dlp", std::chrono::seconds(5), "", "", {}});
    const Resolution resolution = resolver.Resolve("https://www.example/watch");
    EXPECT_FALSE(resolution.ok);
    EXPECT_THAT(resolution.error, HasSubstr("apt install yt-dlp"));
    EXPECT_EQ(resolver.Describe(), "yt-dlp (version unknown)");
}

TEST(YtDlpResolverTest, DescribesItselfWithTheVersion) {
    YtDlpResolver resolver = MakeResolver();
    EXPECT_EQ(resolver.Describe(), "yt-dlp 2099.01.02");
}

}  // namespace
}  // namespace miravue::player_service
