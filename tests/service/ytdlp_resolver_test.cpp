#include "resolve/ytdlp_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::string FakeYtDlp() {
    return std::string(MIRAVUE_PLAYER_TEST_DATA) + "/fake-yt-dlp";
}

YtDlpResolver MakeResolver(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return YtDlpResolver(YtDlpSettings{FakeYtDlp(), timeout});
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
}

TEST(YtDlpResolverTest, ErrorIsTheProgramsLastSentence) {
    YtDlpResolver resolver = MakeResolver();
    const Resolution resolution = resolver.Resolve("https://www.example/unsupported");
    EXPECT_FALSE(resolution.ok);
    EXPECT_EQ(resolution.error, "Unsupported URL: https://www.example/unsupported");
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
    YtDlpResolver resolver(YtDlpSettings{"/nonexistent/yt-dlp", std::chrono::seconds(5)});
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
