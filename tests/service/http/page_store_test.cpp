// The pages the service handed out: each token names one page, what it holds goes with it,
// and the store keeps only so many.
#include "http/page_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/regex_matchers.h"

namespace miravue::player_service {
namespace {

using Kind = MediaResource::Kind;

// Facts for a player page. The hash is empty for a plain address; the torrent cases pass the
// 40-character hash that the magnet address names. The last member is left empty.
PageFacts Player(const std::string& address, const std::string& hash = "") {
    return PageFacts{PageKind::kPlayer, address, hash, {}};
}

// Each Open returns a fresh 32-character lowercase hex token, and Find matches only the whole
// token exactly.
TEST(PageStoreTest, EachPageHasATokenOfItsOwn) {
    PageStore store;
    const auto first = store.Open(Player("http://a/1.mp4"));
    const auto second = store.Open(Player("http://a/2.mp4"));
    ASSERT_TRUE(first && second);
    EXPECT_THAT(*first, FullyMatches("[0-9a-f]{32}"));
    EXPECT_NE(*first, *second);
    EXPECT_EQ(store.Find(*first)->address, "http://a/1.mp4");
    EXPECT_EQ(store.Find(*second)->address, "http://a/2.mp4");
    // The cases are an empty string, a token that was never opened, and the real token shortened
    // or lengthened by one character. Each of them must miss.
    for (const std::string& wrong :
         {std::string(), std::string(32, '0'), first->substr(1), *first + "0"}) {
        EXPECT_FALSE(store.Find(wrong)) << wrong;
    }
}

// A capability is keyed by the page and the resource together. The same pair gives back the same
// capability, while another file index or another page gets a new one. Resource maps only
// capabilities back to what they stand for, and a grant for a token that was never opened fails.
TEST(PageStoreTest, AResourceHasOneCapabilityPerPage) {
    PageStore store;
    const auto page = store.Open(Player("magnet:?xt=urn:btih:x", std::string(40, 'a')));
    const auto other = store.Open(Player("http://a/1.mp4"));
    const MediaResource file{Kind::kTorrentFile, std::string(40, 'a'), 0};
    const auto capability = store.Grant(*page, file);
    ASSERT_TRUE(capability);
    EXPECT_EQ(store.Grant(*page, file), capability);  // a page that polls gets the same one
    EXPECT_NE(store.Grant(*page, {Kind::kTorrentFile, std::string(40, 'a'), 1}), capability);
    EXPECT_NE(store.Grant(*other, file), capability);
    EXPECT_EQ(store.Resource(*capability), file);
    EXPECT_FALSE(store.Resource(*page));  // a page's token is no media address
    EXPECT_FALSE(store.Grant(std::string(32, '0'), file));
}

// A relay is granted under the token it already has, with file -1, rather than under a newly made
// one, and Resource finds it by that token.
TEST(PageStoreTest, ARelayIsNamedByItsOwnToken) {
    PageStore store;
    const auto page = store.Open(Player("http://a/watch"));
    const std::string relay(32, 'b');
    EXPECT_EQ(store.Grant(*page, {Kind::kRelay, relay, -1}), relay);
    EXPECT_EQ(store.Resource(relay)->kind, Kind::kRelay);
}

// A ticket is spent only by a redeem of its own kind. A redeem of the wrong kind fails and leaves
// the ticket usable; the right kind returns the address it carried; a second redeem fails. A
// ticket is also never a media capability.
TEST(PageStoreTest, ATicketIsRedeemedOnceAndForItsKindOnly) {
    PageStore store;
    const auto page = store.Open({PageKind::kHistory, "", "", {}});
    const auto ticket = store.IssueTicket(*page, {Ticket::Kind::kPlay, "http://a/1.mp4"});
    ASSERT_TRUE(ticket);
    EXPECT_FALSE(store.Redeem(*ticket, Ticket::Kind::kHistoryPage));
    const auto redeemed = store.Redeem(*ticket, Ticket::Kind::kPlay);
    ASSERT_TRUE(redeemed);
    EXPECT_EQ(redeemed->address, "http://a/1.mp4");
    EXPECT_FALSE(store.Redeem(*ticket, Ticket::Kind::kPlay));
    EXPECT_FALSE(store.Resource(*ticket));
}

// A store of two pages, whose callback receives the relay tokens that belonged to an evicted page.
// Find counts as a use. After old and then used are found, old is the least recent, so the third
// Open evicts it together with its capability and its ticket, and reports exactly its one relay.
TEST(PageStoreTest, TheLeastRecentlyUsedPageGoesWithAllItHolds) {
    std::vector<std::string> dropped_relays;
    PageStore store(2, [&](const std::vector<std::string>& relays) {
        dropped_relays.insert(dropped_relays.end(), relays.begin(), relays.end());
    });
    const auto old = store.Open(Player("http://a/old"));
    const auto used = store.Open(Player("http://a/used"));
    const auto capability = store.Grant(*old, {Kind::kRelay, std::string(32, 'c'), -1});
    const auto ticket = store.IssueTicket(*old, {Ticket::Kind::kHistoryPage, ""});
    ASSERT_TRUE(store.Find(*old));  // now the newest
    ASSERT_TRUE(store.Find(*used));
    // This Open would make three pages, so one must go.
    store.Open(Player("http://a/new"));
    EXPECT_FALSE(store.Find(*old));
    EXPECT_FALSE(store.Resource(*capability));
    EXPECT_FALSE(store.Redeem(*ticket, Ticket::Kind::kHistoryPage));
    EXPECT_EQ(dropped_relays, std::vector<std::string>{std::string(32, 'c')});
    EXPECT_TRUE(store.Find(*used));
    EXPECT_EQ(store.size(), 2u);
}

// Tickets and grants draw on one count per page: once tickets have filled kMaxGrantsPerPage, a
// Grant fails too. NoteReached keeps succeeding but keeps only the newest kMaxReachedPerPage
// addresses. With five added past the limit, the last one kept is number kMaxReachedPerPage + 4.
TEST(PageStoreTest, APageHoldsSoManyGrantsAndAddressesOnly) {
    PageStore store;
    const auto page = store.Open(Player("http://a/watch"));
    for (size_t i = 0; i < kMaxGrantsPerPage; ++i) {
        ASSERT_TRUE(store.IssueTicket(*page, {Ticket::Kind::kHistoryPage, ""})) << i;
    }
    EXPECT_FALSE(store.IssueTicket(*page, {Ticket::Kind::kHistoryPage, ""}));
    EXPECT_FALSE(store.Grant(*page, {Kind::kLinkedSubtitle, "http://a/watch", 0}));
    for (size_t i = 0; i < kMaxReachedPerPage + 5; ++i) {
        EXPECT_TRUE(store.NoteReached(*page, "http://cdn/" + std::to_string(i)));
    }
    const auto facts = store.Find(*page);
    EXPECT_EQ(facts->reached.size(), kMaxReachedPerPage);
    EXPECT_EQ(facts->reached.back(), "http://cdn/" + std::to_string(kMaxReachedPerPage + 4));
}

}  // namespace
}  // namespace miravue::player_service
