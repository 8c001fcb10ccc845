/*
 * Checks parsing of peer addresses (IPv4 or bracketed IPv6 with a port), the default state and
 * download folders worked out from environment values, and the command-line parser's torrent flags
 * and its refusals.
 */
#include "streaming/torrent_options.h"

#include <gtest/gtest.h>

#include "setup/options.h"

namespace miravue::player_service {
namespace {

// `expected` holds the IP and port a valid text parses to, or nothing when the text must be
// refused.
struct PeerCase {
    const char* text;
    std::optional<std::pair<std::string, int>> expected;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.text;
}

class ParsePeerAddressTest : public testing::TestWithParam<PeerCase> {};

TEST_P(ParsePeerAddressTest, Reads) {
    const PeerCase& c = GetParam();
    const auto peer = ParsePeerAddress(c.text);
    // Acceptance must match first; only then are the IP and port compared.
    ASSERT_EQ(peer.has_value(), c.expected.has_value());
    if (peer) {
        EXPECT_EQ(peer->ip, c.expected->first);
        EXPECT_EQ(peer->port, c.expected->second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ParsePeerAddressTest,
    testing::Values(PeerCase{"127.0.0.1:6881", std::pair<std::string, int>{"127.0.0.1", 6881}},
                    PeerCase{"localhost:1", std::pair<std::string, int>{"127.0.0.1", 1}},
                    PeerCase{"[::1]:51413", std::pair<std::string, int>{"::1", 51413}},
                    PeerCase{"[fe80::1:2]:80", std::pair<std::string, int>{"fe80::1:2", 80}},
                    PeerCase{"127.0.0.1", std::nullopt}, PeerCase{"127.0.0.1:0", std::nullopt},
                    PeerCase{"127.0.0.1:65536", std::nullopt},
                    PeerCase{"256.0.0.1:80", std::nullopt}, PeerCase{"01.2.3.4:80", std::nullopt},
                    PeerCase{"example.org:80", std::nullopt}, PeerCase{"[::1:80", std::nullopt},
                    PeerCase{"[1::2::3]:80", std::nullopt}, PeerCase{":80", std::nullopt}),
    [](const testing::TestParamInfo<PeerCase>& param) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. The case's index is appended, so two texts that map to the same name stay
        // distinct.
        std::string name;
        for (const char c : std::string(param.param.text)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(param.index);
    });

TEST(TorrentOptionsTest, XdgFoldersAndTheirDefaults) {
    // With only HOME, the folders are HOME's ".local/state" and ".cache". An absolute
    // XDG_STATE_HOME or XDG_CACHE_HOME replaces those, and the application folder (plus "torrents"
    // for downloads) is appended either way.
    EXPECT_EQ(DefaultStateDir({{"HOME", "/home/u"}}), "/home/u/.local/state/miravue");
    EXPECT_EQ(DefaultDownloadDir({{"HOME", "/home/u"}}), "/home/u/.cache/miravue/torrents");
    EXPECT_EQ(DefaultStateDir({{"HOME", "/home/u"}, {"XDG_STATE_HOME", "/s"}}), "/s/miravue");
    EXPECT_EQ(DefaultDownloadDir({{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/c"}}),
              "/c/miravue/torrents");
    // A relative value does not count, as the XDG rules say.
    EXPECT_EQ(DefaultStateDir({{"HOME", "/home/u"}, {"XDG_STATE_HOME", "rel"}}),
              "/home/u/.local/state/miravue");
}

TEST(TorrentOptionsTest, CommandLineTakesTorrentOptions) {
    Options options;
    // Repeated --peer flags add up in order, and --port 0 is accepted.
    const auto outcome =
        ParseOptions({"service", "--peer", "127.0.0.1:5000", "--no-dht", "--peer", "[::1]:6000",
                      "--keep", "--download-dir", "/tmp/d", "--download-cap", "3", "--listen-port",
                      "7000", "--no-peers-after", "9", "--port", "0"},
                     options);
    ASSERT_EQ(outcome.action, OptionsOutcome::Action::kRun) << outcome.message;
    ASSERT_EQ(options.torrent.peers.size(), 2u);
    EXPECT_EQ(options.torrent.peers[1].ip, "::1");
    EXPECT_FALSE(options.torrent.dht);
    EXPECT_TRUE(options.torrent.keep);
    EXPECT_EQ(options.torrent.download_dir, "/tmp/d");
    // The download cap is given in GiB: 3 becomes 3 << 30 bytes.
    EXPECT_EQ(options.torrent.download_cap, std::int64_t{3} << 30);
    EXPECT_EQ(options.torrent.listen_port, 7000);
    EXPECT_EQ(options.torrent.no_peers_after, std::chrono::seconds(9));
    EXPECT_EQ(options.port, 0);
}

TEST(TorrentOptionsTest, BadValuesAreRefusedWithTheReason) {
    // Each input must fail with a message containing the quoted reason. A flag given no value at
    // all fails too.
    for (const auto& [args, reason] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"s", "--peer", "nowhere"}, "bad peer \"nowhere\""},
             {{"s", "--download-cap", "0"}, "bad download cap \"0\""},
             {{"s", "--listen-port", "99999"}, "bad listen port \"99999\""},
             {{"s", "--listen-address", "host"}, "bad listen address \"host\""},
             {{"s", "--stream-wait", "-1"}, "bad time \"-1\" for --stream-wait"},
             {{"s", "--peer"}, "--peer needs a value"}}) {
        // Fresh Options for each case, so nothing from one parse carries into the next.
        Options options;
        const auto outcome = ParseOptions(args, options);
        EXPECT_EQ(outcome.action, OptionsOutcome::Action::kFail) << reason;
        EXPECT_NE(outcome.message.find(reason), std::string::npos) << outcome.message;
    }
}

}  // namespace
}  // namespace miravue::player_service
