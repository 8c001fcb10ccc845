/*
 * Tests that a file's playable kind comes from its final extension in any letter case, and that
 * the torrent file chosen to play is the biggest video, else the biggest audio file, else none at
 * all.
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
    // Only the last path component's extension counts: a folder named like a video doesn't make
    // its file one, and a bare "mp4" with no dot has no extension.
    EXPECT_EQ(PlayableKindOf("folder.mp4/readme"), PlayableKind::kNone);
    EXPECT_EQ(PlayableKindOf("mp4"), PlayableKind::kNone);
    // An extension with no known media type maps to the generic binary type.
    EXPECT_EQ(MediaTypeOf("x/clip.mp4"), "video/mp4");
    EXPECT_EQ(MediaTypeOf("x/setup.exe"), "application/octet-stream");
}

TEST(PlayableFilesTest, LargestVideoWinsOverLargerAudioAndOtherFiles) {
    const std::vector<TorrentFile> files = {
        {0, "Pack/sample.mkv", 5'000'000},        {1, "Pack/movie.mkv", 900'000'000},
        {2, "Pack/soundtrack.flac", 950'000'000}, {3, "Pack/disc.iso", 4'000'000'000},
        {4, "Pack/trailer.mp4", 40'000'000},
    };
    EXPECT_EQ(ChooseFileToPlay(files), 1);
}

TEST(PlayableFilesTest, AudioWhenThereIsNoVideo) {
    const std::vector<TorrentFile> files = {{0, "Album/cover.jpg", 900'000},
                                            {1, "Album/01.mp3", 4'000'000},
                                            {2, "Album/02.mp3", 6'000'000}};
    EXPECT_EQ(ChooseFileToPlay(files), 2);
}

TEST(PlayableFilesTest, NothingPlayable) {
    // A zero-byte video is not playable, so a list of only text and an empty file gives no choice.
    EXPECT_EQ(ChooseFileToPlay({{0, "Notes/a.txt", 10}, {1, "Notes/empty.mp4", 0}}), std::nullopt);
    EXPECT_EQ(ChooseFileToPlay({}), std::nullopt);
}

}  // namespace
}  // namespace miravue::player_service
