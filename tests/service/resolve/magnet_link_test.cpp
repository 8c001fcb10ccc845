/*
 * Checks that ParseMagnet turns every accepted form of a magnet link, or a bare hash, into the
 * lower-case 40-digit hex info hash along with its name, trackers, peers and web seeds. Refusals
 * set ok to false and carry an error whose wording is matched by substring. Both parameterized
 * suites name each case after its name field. MagnetOfHash must write a link that ParseMagnet
 * reads back to the same hash.
 */
#include "resolve/magnet_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string kHex = "a99ea1b3c744135cff5158597ffafb122317a429";
// The base32 form that the cases expect to read as the same hash as kHex.
const std::string kBase32 = "VGPKDM6HIQJVZ72RLBMX76X3CIRRPJBJ";

struct ReadCase {
    const char* name;
    std::string text;
    MagnetLink expected;
};

// Lets GoogleTest print a failing case by its name alone.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseMagnetTest : public testing::TestWithParam<ReadCase> {};

// Compares each part separately, so a failure says which part differs.
TEST_P(ParseMagnetTest, ReadsEveryPart) {
    const MagnetParse parsed = ParseMagnet(GetParam().text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const MagnetLink& want = GetParam().expected;
    EXPECT_EQ(parsed.link.info_hash, want.info_hash);
    EXPECT_EQ(parsed.link.name, want.name);
    EXPECT_EQ(parsed.link.trackers, want.trackers);
    EXPECT_EQ(parsed.link.peers, want.peers);
    EXPECT_EQ(parsed.link.web_seeds, want.web_seeds);
}

// Shows the accepted forms. "+" and %20 in dn become spaces, and percent-encoded trackers and web
// seeds are decoded. x.pe gives peers, and xt may come last. "&amp;" in any case separates
// parameters. Trackers equal after decoding are kept once, and an indexed tr.1 counts. The first
// btih wins over a btmh before it. A bare hash may have whitespace around it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseMagnetTest,
    testing::Values(
        ReadCase{"HexHash", "magnet:?xt=urn:btih:" + kHex, {kHex, "", {}, {}, {}}},
        ReadCase{"UpperCaseHexAndScheme",
                 "MAGNET:?xt=urn:btih:A99EA1B3C744135CFF5158597FFAFB122317A429",
                 {kHex, "", {}, {}, {}}},
        ReadCase{"Base32Hash", "magnet:?xt=urn:btih:" + kBase32, {kHex, "", {}, {}, {}}},
        ReadCase{"LowerCaseBase32",
                 "magnet:?xt=urn:btih:vgpkdm6hiqjvz72rlbmx76x3cirrpjbj",
                 {kHex, "", {}, {}, {}}},
        ReadCase{"Whole",
                 "magnet:?xt=urn:btih:" + kHex +
                     "&dn=Big+Buck%20Bunny&tr=udp%3A%2F%2F127.0.0.1%3A6969%2Fannounce"
                     "&tr=http://127.0.0.1:8000/announce&x.pe=127.0.0.1:6881"
                     "&ws=http%3A%2F%2F127.0.0.1%2Fbbb.mp4",
                 {kHex,
                  "Big Buck Bunny",
                  {"udp://127.0.0.1:6969/announce", "http://127.0.0.1:8000/announce"},
                  {"127.0.0.1:6881"},
                  {"http://127.0.0.1/bbb.mp4"}}},
        ReadCase{"HashAfterOtherParameters",
                 "magnet:?dn=x&tr=udp://t:1&xt=urn:btih:" + kHex,
                 {kHex, "x", {"udp://t:1"}, {}, {}}},
        ReadCase{"HtmlEscapedSeparators",
                 "magnet:?xt=urn:btih:" + kHex + "&amp;dn=a&amp;tr=udp://t:1&AMP;tr=udp://u:2",
                 {kHex, "a", {"udp://t:1", "udp://u:2"}, {}, {}}},
        ReadCase{
            "TrackersOnceEach",
            "magnet:?xt=urn:btih:" + kHex + "&tr=udp://t:1&tr=udp%3A%2F%2Ft%3A1&tr.1=udp://u:2",
            {kHex, "", {"udp://t:1", "udp://u:2"}, {}, {}}},
        ReadCase{"TheFirstBtihCounts",
                 "magnet:?xt=urn:btmh:1220abcd&xt=urn:btih:" + kHex +
                     "&xt=urn:btih:" + std::string(40, 'b'),
                 {kHex, "", {}, {}, {}}},
        ReadCase{"BareHexHash", "  " + kHex + "\n", {kHex, "", {}, {}, {}}},
        ReadCase{"BareBase32Hash", kBase32, {kHex, "", {}, {}, {}}}),
    [](const testing::TestParamInfo<ReadCase>& test) { return std::string(test.param.name); });

// reason only needs to appear somewhere in the error text.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseMagnetRefusalTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(ParseMagnetRefusalTest, SaysWhy) {
    const MagnetParse parsed = ParseMagnet(GetParam().text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_THAT(parsed.error, HasSubstr(GetParam().reason));
}

// A bare 39-digit string is not a hash, so it is refused as no magnet link at all. Thirty-one A's
// plus "1" is no base32 hash, because 1 is outside the base32 alphabet.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseMagnetRefusalTest,
    testing::Values(
        RefusedCase{"Empty", "", "not a magnet link"},
        RefusedCase{"OtherScheme", "http://127.0.0.1/?xt=urn:btih:" + kHex, "not a magnet link"},
        RefusedCase{"NoQuery", "magnet:", "not a magnet link"},
        RefusedCase{"NoHash", "magnet:?dn=x&tr=udp://t:1", "has no info hash"},
        RefusedCase{"EmptyHash", "magnet:?xt=urn:btih:", "neither 40 hex digits nor 32 base32"},
        RefusedCase{"ShortHash", "magnet:?xt=urn:btih:0123", "neither 40 hex digits"},
        RefusedCase{"NotHex", "magnet:?xt=urn:btih:" + std::string(39, 'a') + "g",
                    "neither 40 hex digits"},
        RefusedCase{"NotBase32", "magnet:?xt=urn:btih:" + std::string(31, 'A') + "1",
                    "neither 40 hex digits"},
        RefusedCase{"OnlyV2Hash", "magnet:?xt=urn:btmh:1220" + std::string(64, 'a'),
                    "no BitTorrent v1 info hash"},
        RefusedCase{"HashOf39Digits", std::string(39, 'a'), "not a magnet link"}),
    [](const testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

// The limit counts every parameter, xt included. With xt first and the limit plus ten trackers
// after it, only the limit minus one trackers are read.
TEST(ParseMagnetTest, ParametersBeyondTheLimitAreNotRead) {
    std::string link = "magnet:?xt=urn:btih:" + kHex;
    for (size_t i = 0; i < kMaxMagnetParameters + 10; ++i) {
        link += "&tr=udp://t" + std::to_string(i) + ":1";
    }
    const MagnetParse parsed = ParseMagnet(link);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.link.trackers.size(), kMaxMagnetParameters - 1);
}

// The written link must parse back to the same hash.
TEST(MagnetOfHashTest, WritesTheLinkThatReadsBack) {
    EXPECT_EQ(MagnetOfHash(kHex), "magnet:?xt=urn:btih:" + kHex);
    EXPECT_EQ(ParseMagnet(MagnetOfHash(kHex)).link.info_hash, kHex);
}

}  // namespace
}  // namespace miravue::player_service
