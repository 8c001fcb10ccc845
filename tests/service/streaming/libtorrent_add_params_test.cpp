// What the engine is given for a magnet link: everything the link names, on top of the
// torrent's own resume data.

#include "streaming/libtorrent_add_params.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "streaming/libtorrent_basics.h"

namespace miravue::player_service::engine {
namespace {

using testing::ElementsAre;

const std::string kHash = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

MagnetLink FullLink() {
    const MagnetParse parse = ParseMagnet(
        "magnet:?xt=urn:btih:" + kHash +
        "&dn=Some+Film&tr=udp%3A%2F%2Fone.example%3A80&tr=http%3A%2F%2Ftwo.example%2Fannounce"
        "&x.pe=10.0.0.5:6881&x.pe=%5B2001:db8::1%5D:51413&x.pe=not-a-peer"
        "&ws=http%3A%2F%2Fseed.example%2Ffiles%2F");
    EXPECT_TRUE(parse.ok) << parse.error;
    return parse.link;
}

lt::tcp::endpoint Endpoint(const char* ip, std::uint16_t port) {
    return lt::tcp::endpoint(lt::make_address(ip), port);
}

TEST(AddParamsTest, EveryPartOfTheLinkReachesTheEngine) {
    const MagnetLink link = FullLink();
    // No resume data is given: the trackers come from the link, and one peer is given from outside
    // the link.
    const auto params = AddParamsFor(
        link, AddSources{{}, link.trackers, {Endpoint("127.0.0.1", 7000)}, "/downloads/x"});
    ASSERT_TRUE(params);
    EXPECT_EQ(Hex(params->info_hashes.v1), kHash);
    EXPECT_EQ(params->name, "Some Film");
    EXPECT_THAT(params->trackers,
                ElementsAre("udp://one.example:80", "http://two.example/announce"));
    EXPECT_THAT(params->url_seeds, ElementsAre("http://seed.example/files/"));
    // The command line's peers, then the link's own; what is not an address is left out.
    EXPECT_THAT(params->peers, ElementsAre(Endpoint("127.0.0.1", 7000), Endpoint("10.0.0.5", 6881),
                                           Endpoint("2001:db8::1", 51413)));
    EXPECT_EQ(params->save_path, "/downloads/x");
    // Nothing is fetched before the file that plays is picked.
    EXPECT_TRUE(params->flags & lt::torrent_flags::default_dont_download);
}

// Its saved state is where a torrent played before starts; the link adds what it lacks, once.
TEST(AddParamsTest, TheLinkAddsToTheTorrentsResumeData) {
    lt::add_torrent_params saved;
    saved.info_hashes.v1 = *HashOfHex(kHash);
    saved.name = "Saved Name";
    saved.trackers = {"udp://one.example:80"};
    saved.save_path = "/downloads/x";
    const MagnetLink link = FullLink();
    // The saved data already names one of the link's trackers. The result holds it once, the saved
    // one first, then the link's new one, and the saved name wins over the link's dn.
    const auto params = AddParamsFor(
        link, AddSources{lt::write_resume_data_buf(saved), link.trackers, {}, "/downloads/x"});
    ASSERT_TRUE(params);
    EXPECT_EQ(params->name, "Saved Name");
    EXPECT_THAT(params->trackers,
                ElementsAre("udp://one.example:80", "http://two.example/announce"));
    EXPECT_THAT(params->url_seeds, ElementsAre("http://seed.example/files/"));
}

// Resume data for another hash, and two bytes that cannot be read, are both dropped. The result
// carries only the link's hash, no name and no trackers.
TEST(AddParamsTest, ResumeDataOfAnotherTorrentOrNoneReadableIsNotUsed) {
    lt::add_torrent_params other;
    other.info_hashes.v1 = *HashOfHex(std::string(40, 'e'));
    other.name = "Other";
    other.save_path = "/downloads/y";
    MagnetLink link;
    link.info_hash = kHash;
    for (const std::vector<char>& resume :
         {lt::write_resume_data_buf(other), std::vector<char>{'d', 'x'}}) {
        const auto params = AddParamsFor(link, AddSources{resume, {}, {}, "/downloads/x"});
        ASSERT_TRUE(params);
        EXPECT_EQ(Hex(params->info_hashes.v1), kHash);
        EXPECT_EQ(params->name, "");
        EXPECT_TRUE(params->trackers.empty());
    }
}

TEST(AddParamsTest, AHashThatIsNotOneAddsNothing) {
    // An empty hash, 39 characters, and 40 characters with a non-hex letter each return no
    // parameters at all.
    for (const std::string& hash : {std::string(), std::string(39, 'a'), std::string(40, 'g')}) {
        MagnetLink link;
        link.info_hash = hash;
        EXPECT_FALSE(AddParamsFor(link, AddSources{})) << hash;
    }
}

}  // namespace
}  // namespace miravue::player_service::engine
