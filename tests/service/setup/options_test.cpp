/*
 * Checks ParseOptions on argument vectors whose first entry is the program's name. Each call fills
 * an Options in place and returns an OptionsOutcome whose action is to run, to print help or to
 * fail, with a message for the last two. The tests cover every valued option, the defaults kept
 * when no option is given, the --logon flag sitting between valued options, a table of refused
 * vectors and the help text. The help text's defaults are checked against the constants and a
 * default-built TorrentOptions, not against literals.
 */
#include "setup/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

// Port 0 is accepted here, so zero lies inside the accepted port range, unlike -1 and 70000 in the
// failure cases below. The cookies value keeps its inner space because each argv entry is taken
// whole.
TEST(ParseOptionsTest, TakesEveryOption) {
    Options options;
    const auto outcome =
        ParseOptions({"svc", "--port", "0", "--host", "0.0.0.0", "--log", "l.txt", "--yt-dlp",
                      "/opt/yt-dlp", "--cookies-from-browser", "chrome:Profile 1"},
                     options);
    EXPECT_EQ(outcome.action, OptionsOutcome::Action::kRun);
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.host, "0.0.0.0");
    EXPECT_EQ(options.log_path, "l.txt");
    EXPECT_EQ(options.yt_dlp, "/opt/yt-dlp");
    EXPECT_EQ(options.cookies_from_browser, "chrome:Profile 1");
}

// Given nothing but the program's name, each field checked keeps its default; the yt-dlp default
// is a bare name rather than a path.
TEST(ParseOptionsTest, DefaultsListenOnLoopbackAndTakeYtDlpFromPath) {
    Options options;
    EXPECT_EQ(ParseOptions({"svc"}, options).action, OptionsOutcome::Action::kRun);
    EXPECT_EQ(options.host, "127.0.0.1");
    EXPECT_EQ(options.port, 17380);
    EXPECT_EQ(options.yt_dlp, "yt-dlp");
    EXPECT_FALSE(options.logon);
}

// --logon is followed directly by --port, so this fails if the parser takes the next word as the
// flag's value; the port must end at 17395, not the default 17380.
TEST(ParseOptionsTest, LogonIsAFlagBetweenOptionsWithValues) {
    Options options;
    const auto outcome = ParseOptions({"svc", "--logon", "--port", "17395"}, options);
    EXPECT_EQ(outcome.action, OptionsOutcome::Action::kRun);
    EXPECT_TRUE(options.logon);
    EXPECT_EQ(options.port, 17395);
}

// One refused argument vector, and a piece of text its failure message must contain.
struct BadCase {
    std::vector<std::string> argv;
    std::string message;
};

// Found by argument-dependent lookup, so gtest names each failing parameter by its argv alone,
// leaving the expected message out.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.argv);
}

class ParseOptionsFailureTest : public testing::TestWithParam<BadCase> {};

// Only a substring is matched, so a message may say more than the fragment; the 70000 case also
// pins that the bad value is quoted.
TEST_P(ParseOptionsFailureTest, SaysWhy) {
    Options options;
    const auto outcome = ParseOptions(GetParam().argv, options);
    EXPECT_EQ(outcome.action, OptionsOutcome::Action::kFail);
    EXPECT_THAT(outcome.message, HasSubstr(GetParam().message));
}

// The cases cover a port out of range, negative or with trailing non-digits; a valued option at
// the end of argv; an empty value; a value that itself looks like an option; and an unknown name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsFailureTest,
    testing::Values(BadCase{{"svc", "--port", "70000"}, "bad port \"70000\""},
                    BadCase{{"svc", "--port", "-1"}, "bad port"},
                    BadCase{{"svc", "--port", "12ab"}, "bad port"},
                    BadCase{{"svc", "--log"}, "--log needs a value"},
                    BadCase{{"svc", "--yt-dlp", ""}, "--yt-dlp needs a non-empty value"},
                    BadCase{{"svc", "--cookies-from-browser", "--exec=rm"},
                            "--cookies-from-browser needs a browser's name"},
                    BadCase{{"svc", "--frobnicate", "1"}, "unknown option --frobnicate"}));

TEST(ParseOptionsTest, HelpListsEveryOption) {
    Options options;
    const auto outcome = ParseOptions({"svc", "--help"}, options);
    EXPECT_EQ(outcome.action, OptionsOutcome::Action::kHelp);
    for (const char* name :
         {"--port", "--host", "--log", "--yt-dlp", "--cookies-from-browser", "--no-torrents",
          "--logon", "--download-dir", "--download-cap", "--keep", "--peer", "--no-dht",
          "--no-default-trackers", "--listen-port", "--listen-address", "--no-peers-after",
          "--stream-wait"}) {
        // Each name must appear after two spaces and before one, so it matches a help line's entry
        // and not part of a longer name; for example "  --peer " cannot be satisfied by the
        // --no-peers-after line.
        EXPECT_THAT(outcome.message, HasSubstr(std::string("  ") + name + " "));
    }
}

TEST(ParseOptionsTest, HelpTakesItsDefaultsFromTheOptionsThemselves) {
    const std::string usage = Usage();
    const TorrentOptions torrent;
    // The port's default is followed by a semicolon, so more text follows it inside the
    // parentheses; the other defaults close the parentheses directly.
    EXPECT_THAT(usage, HasSubstr("(default " + std::to_string(kDefaultPort) + ";"));
    EXPECT_THAT(usage, HasSubstr("(default " + std::string(kDefaultHost) + ")"));
    // download_cap is shifted right by 30 bits, so the help shows it in units of 2^30 bytes; a cap
    // of 2^35 bytes would appear as 32.
    EXPECT_THAT(usage, HasSubstr("(default " + std::to_string(torrent.download_cap >> 30) + ")"));
    EXPECT_THAT(usage, HasSubstr("(default " + torrent.listen_address + ")"));
    // stream_wait and no_peers_after are durations, and count() gives their tick count in the
    // type's own unit, so no unit suffix is expected.
    EXPECT_THAT(usage, HasSubstr("(default " + std::to_string(torrent.stream_wait.count()) + ")"));
    EXPECT_THAT(usage,
                HasSubstr("(default " + std::to_string(torrent.no_peers_after.count()) + ")"));
}

}  // namespace
}  // namespace miravue::player_service
