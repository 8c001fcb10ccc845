/*
 * Checks that a path's playable kind and media type come from the extension of its last component,
 * compared without case. Unknown extensions get a generic binary type.
 */
#include "streaming/playable_files.h"

#include <gtest/gtest.h>

namespace miravue::player_service {
namespace {

TEST(PlayableFilesTest, KindByExtensionInAnyCase) {
    EXPECT_EQ(PlayableKindOf("Show/ep1.MKV"), PlayableKind::kVideo);
    EXPECT_EQ(PlayableKindOf("a.webm"), PlayableKind::kVideo);
    EXPECT_EQ(PlayableKindOf("album/01.flac"), PlayableKind::kAudio);
    EXPECT_EQ(PlayableKindOf("notes.txt"), PlayableKind::kNone);
    // The ".mp4" belongs to a folder, and the last component has no extension.
    EXPECT_EQ(PlayableKindOf("folder.mp4/readme"), PlayableKind::kNone);
    EXPECT_EQ(PlayableKindOf("mp4"), PlayableKind::kNone);
    EXPECT_EQ(MediaTypeOf("x/clip.mp4"), "video/mp4");
    EXPECT_EQ(MediaTypeOf("x/setup.exe"), "application/octet-stream");
}

}  // namespace
}  // namespace miravue::player_service
