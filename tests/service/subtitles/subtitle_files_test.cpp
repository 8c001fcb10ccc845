// Which files of a torrent are the subtitles of the one that plays, and the language each
// one's name gives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/subtitle_files.h"

namespace miravue::player_service {
namespace {

std::vector<TorrentFile> Files(const std::vector<std::string>& paths) {
    std::vector<TorrentFile> files;
    for (const std::string& path : paths) {
        // The index equals the file's position, so the playing argument of Tracks picks a file by
        // its place in the list. The size of 1000 is one the other tests accept.
        files.push_back(TorrentFile{static_cast<int>(files.size()), path, 1000});
    }
    return files;
}

// "label=path" of each track, in the order the page offers them.
std::vector<std::string> Tracks(const std::vector<TorrentFile>& files, int playing) {
    std::vector<std::string> out;
    for (const SubtitleTrack& track : SubtitlesFor(files, playing)) {
        // A track with no language has an empty code, so its entry begins with "|", as in
        // "|Subtitles=...".
        out.push_back(track.language.code + "|" + track.language.label + "=" + track.path);
    }
    return out;
}

TEST(SubtitlesForTest, AFilmWithSubtitlesBesideItAndInItsSubsFolder) {
    const auto files =
        Files({"Film (2020)/Film.2020.1080p.mkv", "Film (2020)/Film.2020.1080p.srt",
               "Film (2020)/Film.2020.1080p.eng.forced.srt", "Film (2020)/Subs/2_English.srt",
               "Film (2020)/Subs/13_Chinese.ass", "Film (2020)/Sample/sample.srt",
               "Film (2020)/Other.srt", "Film (2020)/Film.2020.1080p.nfo"});
    // The expected order is alphabetical by label. The sample folder's file, Other.srt and the
    // .nfo file are left out.
    EXPECT_THAT(
        Tracks(files, 0),
        testing::ElementsAre("zh|Chinese=Film (2020)/Subs/13_Chinese.ass",
                             "en|English=Film (2020)/Subs/2_English.srt",
                             "en|English, forced=Film (2020)/Film.2020.1080p.eng.forced.srt",
                             "|Subtitles=Film (2020)/Film.2020.1080p.srt"));
}

TEST(SubtitlesForTest, ASeriesGivesEachEpisodeOnlyItsOwn) {
    const auto files =
        Files({"Show/S01E01.mkv", "Show/S01E02.mkv", "Show/S01E01.en.srt", "Show/S01E02.en.srt",
               "Show/S01E02.zh-CN.ass", "Show/Subs/S01E01/3_Spanish.srt",
               "Show/Subs/S01E02/3_Spanish.srt", "Show/Subs/S01E02.fr.vtt", "Show/Subs/General.srt",
               "Show/S01E010.en.srt"});
    // S01E010.en.srt is left out for S01E01, so the episode name must match whole, not as a
    // prefix. General.srt belongs to no episode and is also left out.
    EXPECT_THAT(
        Tracks(files, 1),
        testing::ElementsAre("zh-Hans|Chinese (Simplified)=Show/S01E02.zh-CN.ass",
                             "en|English=Show/S01E02.en.srt", "fr|French=Show/Subs/S01E02.fr.vtt",
                             "es|Spanish=Show/Subs/S01E02/3_Spanish.srt"));
    EXPECT_THAT(Tracks(files, 0),
                testing::ElementsAre("en|English=Show/S01E01.en.srt",
                                     "es|Spanish=Show/Subs/S01E01/3_Spanish.srt"));
}

TEST(SubtitlesForTest, NoneForAFileWithoutAnyOrAnUnknownFile) {
    const auto files = Files({"a.mp4", "b.srt", "a.srt.txt", "sub/a.srt/x"});
    // b.srt has another name, a.srt.txt has another extension, and sub/a.srt/x lies under a folder
    // named a.srt, so none of them matches a.mp4.
    EXPECT_TRUE(Tracks(files, 0).empty());
    // Index 42 names no file, and the expected result is an empty list.
    EXPECT_TRUE(Tracks(files, 42).empty());
}

TEST(SubtitlesForTest, EmptyAndOversizedFilesAreNoSubtitles) {
    auto files = Files({"a.mp4", "a.en.srt", "a.fr.srt"});
    files[1].size = 0;
    // 64 << 20 is 67,108,864 bytes (64 MiB). This test expects that size to be too large, just as
    // the empty file is too small.
    files[2].size = std::int64_t{64} << 20;
    EXPECT_TRUE(Tracks(files, 0).empty());
}

TEST(SubtitleLanguageTest, NamesAsPeopleWriteThem) {
    struct Case {
        const char* name_part;
        const char* code;
        const char* label;
    };
    // "hi" alone reads as Hindi, but after a language, as in "en.hi", it marks SDH. A name with no
    // known language keeps its text as the label with an empty code, and an empty name gives both
    // empty.
    for (const Case& c : {
             Case{"en", "en", "English"},
             Case{"eng.forced", "en", "English, forced"},
             Case{"English SDH", "en", "English, SDH"},
             Case{"2_English", "en", "English"},
             Case{"pt-BR", "pt-BR", "Portuguese (BR)"},
             Case{"zh-CN", "zh-Hans", "Chinese (Simplified)"},
             Case{"chs", "zh-Hans", "Chinese (Simplified)"},
             Case{"繁体", "zh-Hant", "Chinese (Traditional)"},
             Case{"hi", "hi", "Hindi"},
             Case{"en.hi", "en", "English, SDH"},
             Case{"Director's Commentary", "", "Director's Commentary"},
             Case{"", "", ""},
         }) {
        const SubtitleLanguage language = LanguageOfSubtitleName(c.name_part);
        EXPECT_EQ(language.code, c.code) << c.name_part;
        EXPECT_EQ(language.label, c.label) << c.name_part;
    }
}

}  // namespace
}  // namespace miravue::player_service
