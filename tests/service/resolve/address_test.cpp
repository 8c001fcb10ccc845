/*
 * Checks how a typed or pasted address is classified and read. http or https in any letter case is
 * media, and a magnet link or a bare info hash becomes a parsed magnet. Empty input stays empty,
 * and anything else, other schemes and malformed URLs included, is text.
 */
#include "resolve/address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "text/ascii.h"

namespace miravue::player_service {
namespace {

struct KindCase {
    std::string address;
    AddressKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.address);
}

class ClassifyAddressTest : public testing::TestWithParam<KindCase> {};

TEST_P(ClassifyAddressTest, Classifies) {
    EXPECT_EQ(ClassifyAddress(GetParam().address), GetParam().kind);
}

// A magnet prefix with no hash still classifies as kMagnet; whether the link actually holds a hash
// shows only in ReadAddress's magnet.ok.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyAddressTest,
                         testing::Values(KindCase{"", AddressKind::kEmpty},
                                         KindCase{"http://127.0.0.1/v.mp4", AddressKind::kMedia},
                                         KindCase{"HTTPS://127.0.0.1/v.webm", AddressKind::kMedia},
                                         KindCase{"magnet:?xt=urn:btih:", AddressKind::kMagnet},
                                         KindCase{"javascript:alert(1)", AddressKind::kText},
                                         KindCase{"ftp://127.0.0.1/v.mp4", AddressKind::kText},
                                         KindCase{"http:/broken", AddressKind::kText},
                                         KindCase{"abc def", AddressKind::kText}));

TEST(ReadAddressTest, AnInfoHashCopiedAlonePlaysAsItsMagnetLink) {
    const std::string hex = "C12FE1C06BBA254A9DC9F519B335AA7C1367A88A";
    // A 40-digit upper-case hex hash, the same with surrounding spaces and a newline trimmed by
    // TrimAscii, and a 32-character base32 form are all expected to give the same lower-case hex
    // hash and its minimal magnet link.
    for (const std::string& copied :
         {hex, std::string("  ") + hex + "\n", std::string("YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK")}) {
        const Address address = ReadAddress(TrimAscii(copied));
        EXPECT_EQ(address.kind, AddressKind::kMagnet) << copied;
        EXPECT_EQ(address.text, "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a")
            << copied;
        EXPECT_TRUE(address.magnet.ok) << copied;
        EXPECT_EQ(address.magnet.link.info_hash, "c12fe1c06bba254a9dc9f519b335aa7c1367a88a")
            << copied;
    }
    // One digit short, or a word of the right length with a letter no hash has, is text.
    EXPECT_EQ(ReadAddress(hex.substr(1)).kind, AddressKind::kText);
    EXPECT_EQ(ReadAddress("NOTAHASHBUTALONGWORDOF1HIRTYTWOC").kind, AddressKind::kText);
}

// A magnet link is read once, with everything it names: what reaches the engine is that value.
TEST(ReadAddressTest, AMagnetLinkIsReadWithEverythingItNames) {
    // The plus in dn becomes a space, the percent-encoded tracker and web seed come out decoded,
    // and x.pe supplies a peer as host:port.
    const Address address = ReadAddress(
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=A+Film"
        "&tr=udp%3A%2F%2Ftracker.example%3A6969&x.pe=192.0.2.1:6881&ws=http%3A%2F%2Fseed.example%"
        "2F");
    EXPECT_EQ(address.kind, AddressKind::kMagnet);
    ASSERT_TRUE(address.magnet.ok);
    EXPECT_EQ(address.magnet.link.info_hash, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(address.magnet.link.name, "A Film");
    EXPECT_THAT(address.magnet.link.trackers, testing::ElementsAre("udp://tracker.example:6969"));
    EXPECT_THAT(address.magnet.link.peers, testing::ElementsAre("192.0.2.1:6881"));
    EXPECT_THAT(address.magnet.link.web_seeds, testing::ElementsAre("http://seed.example/"));
}

TEST(ReadAddressTest, AMagnetLinkWithoutAHashSaysWhy) {
    // A magnet without xt is still classified as a magnet, but with ok false and an error
    // explaining what is missing, rather than being treated as text.
    const Address address = ReadAddress("magnet:?dn=nothing");
    EXPECT_EQ(address.kind, AddressKind::kMagnet);
    EXPECT_FALSE(address.magnet.ok);
    EXPECT_FALSE(address.magnet.error.empty());
}

TEST(ReadAddressTest, OtherAddressesCarryNoMagnet) {
    // For a non-magnet input the text is kept exactly as given, and the magnet part stays empty
    // with ok false.
    for (const char* text : {"", "http://127.0.0.1/v.mp4", "abc def"}) {
        const Address address = ReadAddress(text);
        EXPECT_EQ(address.text, text);
        EXPECT_FALSE(address.magnet.ok) << text;
        EXPECT_TRUE(address.magnet.link.info_hash.empty()) << text;
    }
}

}  // namespace
}  // namespace miravue::player_service
