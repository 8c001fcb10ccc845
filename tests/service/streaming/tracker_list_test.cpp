#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streaming/tracker_list.h"

namespace miravue::player_service {
namespace {

TEST(TrackerListTest, TheLinksOwnTrackersOrTheDefaultsForALinkWithNone) {
    MagnetLink named;
    named.trackers = {"udp://a.example:1/announce", "http://b.example/announce"};
    EXPECT_EQ(TrackersFor(named, true), named.trackers);
    EXPECT_EQ(TrackersFor(named, false), named.trackers);

    const MagnetLink bare;
    EXPECT_EQ(TrackersFor(bare, true), DefaultTrackers());
    EXPECT_TRUE(TrackersFor(bare, false).empty());
    ASSERT_FALSE(DefaultTrackers().empty());
    for (const std::string& tracker : DefaultTrackers()) {
        EXPECT_TRUE(tracker.starts_with("udp://") || tracker.starts_with("https://")) << tracker;
        EXPECT_TRUE(tracker.ends_with("/announce")) << tracker;
    }
}

}  // namespace
}  // namespace miravue::player_service
