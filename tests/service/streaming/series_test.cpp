// A torrent's episodes in the order people number them, and where a torrent starts playing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "streaming/series.h"

namespace miravue::player_service {
namespace {

// Each pair must compare less one way and not the other, so the order is strict. Digit runs
// compare by value and letters ignore case. A shorter name that is a prefix comes first. A tie by
// value, as with "007" and "7", is still broken in one fixed direction.
TEST(NaturalLessTest, NumbersByValueLettersWithoutCase) {
    const std::vector<std::pair<std::string, std::string>> ordered = {
        {"Show E2.mkv", "Show E10.mkv"},
        {"S01E09.mkv", "S01E10.mkv"},
        {"S1E10.mkv", "S2E1.mkv"},
        {"ep 7.mp4", "ep 07b.mp4"},
        {"a.mkv", "B.mkv"},
        {"Show/Season 2/E1.mkv", "Show/Season 10/E1.mkv"},
        {"x1", "x1y"},
        {"Ep 007", "Ep 7"},  // equal but for leading zeros: a fixed order all the same
        {"E99999999999999999999", "E100000000000000000000"},  // past any integer type
    };
    for (const auto& [first, second] : ordered) {
        EXPECT_TRUE(NaturalLess(first, second)) << first << " < " << second;
        EXPECT_FALSE(NaturalLess(second, first)) << second << " < " << first;
    }
    // Equal strings are not less, as a strict order for sorting requires.
    EXPECT_FALSE(NaturalLess("same", "same"));
}

// Gives each file its position in the list as its index, so the expected results below are
// positions in the input.
std::vector<TorrentFile> Files(const std::vector<std::pair<std::string, std::int64_t>>& entries) {
    std::vector<TorrentFile> files;
    for (const auto& [path, size] : entries) {
        files.push_back(TorrentFile{static_cast<int>(files.size()), path, size});
    }
    return files;
}

TEST(EpisodesOfTest, EpisodesInNaturalOrderWithoutExtras) {
    // As a torrent lists them: by name, so E10 before E2.
    const auto files = Files({{"Show/Show E1.mkv", 400},
                              {"Show/Show E10.mkv", 420},
                              {"Show/Show E2.mkv", 380},
                              {"Show/Show E3 Special.mkv", 150},  // short, still an episode
                              {"Show/Sample/Show E1 sample.mkv", 20},
                              {"Show/Show.Trailer.mp4", 60},
                              {"Show/making-of.mp4", 130},  // under a third of the longest
                              {"Show/Show E1.srt", 1},
                              {"Show/Theme.mp3", 8}});
    // E1, E2, E3 Special, E10 are at 0, 2, 3, 1. The making-of's 130 is under 420 / 3 = 140, while
    // E3 Special's 150 is above it. Sample, trailer, subtitle and audio are left out.
    EXPECT_EQ(EpisodesOf(files), (std::vector<int>{0, 2, 3, 1}));
}

TEST(EpisodesOfTest, AFilmAndItsSampleIsNoSeries) {
    // One video with its sample yields only the film; bonus material is left out; CD1 sorts before
    // CD2; audio alone yields no episodes.
    EXPECT_EQ(EpisodesOf(Files({{"Film/Film.mkv", 4000}, {"Film/Film.sample.mkv", 40}})),
              (std::vector<int>{0}));
    EXPECT_EQ(
        EpisodesOf(Files({{"Film/Bonus/Behind the scenes.mkv", 1000}, {"Film/Film.mkv", 4000}})),
        (std::vector<int>{1}));
    EXPECT_EQ(EpisodesOf(Files({{"Film/Film CD2.avi", 700}, {"Film/Film CD1.avi", 700}})),
              (std::vector<int>{1, 0}));
    EXPECT_TRUE(EpisodesOf(Files({{"Album/01.mp3", 10}, {"Album/02.mp3", 10}})).empty());
}

TEST(ChooseFileToPlayTest, WhereATorrentStarts) {
    // Listed as E10, E2, E1, notes, so the first episode is index 2. Index 3 is the text file, and
    // 9 is past the list.
    const auto series =
        Files({{"S/E10.mkv", 420}, {"S/E2.mkv", 400}, {"S/E1.mkv", 410}, {"S/notes.txt", 5}});
    struct Case {
        const char* what;
        std::optional<int> played_last;
        std::optional<int> starts;
    };
    for (const Case& c : {Case{"a series starts at its first episode", std::nullopt, 2},
                          Case{"and goes on where it was left", 1, 1},
                          Case{"a remembered file that plays nothing is passed over", 3, 2},
                          Case{"as is one the torrent does not have", 9, 2}}) {
        EXPECT_EQ(ChooseFileToPlay(series, c.played_last), c.starts) << c.what;
    }
    // A film with its sample: the film, unless the sample was what played last.
    const auto film = Files({{"F/Film.sample.mkv", 40}, {"F/Film.mkv", 4000}});
    EXPECT_EQ(ChooseFileToPlay(film), 1);
    // A remembered index is honoured even when it is the sample, because it names a playable file.
    EXPECT_EQ(ChooseFileToPlay(film, 0), 0);
}

TEST(ChooseFileToPlayTest, LargestVideoWinsOverLargerAudioAndOtherFiles) {
    const std::vector<TorrentFile> files = {
        {0, "Pack/sample.mkv", 5'000'000},        {1, "Pack/movie.mkv", 900'000'000},
        {2, "Pack/soundtrack.flac", 950'000'000}, {3, "Pack/disc.iso", 4'000'000'000},
        {4, "Pack/trailer.mp4", 40'000'000},
    };
    // Audio and the larger image are passed over; among the videos the 900 MB one beats the sample
    // and the trailer.
    EXPECT_EQ(ChooseFileToPlay(files), 1);
}

TEST(ChooseFileToPlayTest, AudioWhenThereIsNoVideo) {
    const std::vector<TorrentFile> files = {{0, "Album/cover.jpg", 900'000},
                                            {1, "Album/01.mp3", 4'000'000},
                                            {2, "Album/02.mp3", 6'000'000}};
    // With only audio, the larger track, file 2, is chosen, and the image is not playable.
    EXPECT_EQ(ChooseFileToPlay(files), 2);
}

TEST(ChooseFileToPlayTest, NothingPlayable) {
    // A zero-size video counts as nothing to play, and an empty list yields no choice.
    EXPECT_EQ(ChooseFileToPlay({{0, "Notes/a.txt", 10}, {1, "Notes/empty.mp4", 0}}), std::nullopt);
    EXPECT_EQ(ChooseFileToPlay({}), std::nullopt);
}

}  // namespace
}  // namespace miravue::player_service
