#pragma once
// Which of a torrent's files are subtitles of the file that plays: beside it with the same name
// ("Film.srt", "Film.en.srt"), or in a subtitles folder beside it ("Subs/English.srt",
// "Subs/Film/2_English.srt", "Subs/Film.en.srt").

#include <string>
#include <vector>

#include "streaming/torrent_streamer.h"
#include "subtitles/subtitle_language.h"

namespace miravue::player_service {

struct SubtitleTrack {
    int index = 0;  // the torrent's file
    std::string path;
    SubtitleLanguage language;
};

// In the order the page offers them: by label, then by path.
std::vector<SubtitleTrack> SubtitlesFor(const std::vector<TorrentFile>& files, int playing);

}  // namespace miravue::player_service
