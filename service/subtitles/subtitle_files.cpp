/*
 * Picks, from a torrent's file list, the subtitle files that belong to the playing file and gives
 * each one a language label. Paths are cut at '/' into folder, name and stem. A subtitle beside
 * the video must carry the video's stem, and one in a subtitles folder below it is judged by that
 * folder's layout. What the stem adds beyond the video's name goes to LanguageOfSubtitleName, and
 * the tracks come back sorted.
 */
#include "subtitles/subtitle_files.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

#include "common/i18n/translate.h"
#include "streaming/playable_files.h"
#include "subtitles/subtitle_text.h"
#include "text/ascii.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// A path with no '/' is at the top of the torrent and has an empty folder.
std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last extension is removed: "Film.en.srt" gives "Film.en".
std::string_view StemOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool IsSubtitlesFolder(std::string_view name) {
    const std::string lower = AsciiLowered(name);
    return lower == "subs" || lower == "sub" || lower == "subtitles" || lower == "subtitle";
}

// What a subtitle's stem adds to the video's ("en" of "Film.en" for "Film"), or nullopt when
// it is not named after the video at all.
std::optional<std::string_view> AfterVideoStem(std::string_view stem, std::string_view video) {
    // The prefix test ignores ASCII case, so "film.EN" matches a video stem of "Film".
    if (stem.size() < video.size() ||
        AsciiLowered(stem.substr(0, video.size())) != AsciiLowered(video)) {
        return std::nullopt;
    }
    std::string_view rest = stem.substr(video.size());
    if (rest.empty()) {
        return rest;
    }
    // Past the prefix, exactly one separator must follow: "Film.en" yields "en", and a stem equal
    // to the video's yields an empty part.
    if (rest.front() != '.' && rest.front() != '_' && rest.front() != ' ' && rest.front() != '-') {
        return std::nullopt;  // "Film2.srt" is not "Film"'s
    }
    return rest.substr(1);
}

}  // namespace

std::vector<SubtitleTrack> SubtitlesFor(const std::vector<TorrentFile>& files, int playing) {
    const auto video = std::find_if(files.begin(), files.end(),
                                    [&](const TorrentFile& f) { return f.index == playing; });
    // A `playing` index that names none of the files gives no tracks.
    if (video == files.end()) {
        return {};
    }
    const std::string_view video_folder = FolderOf(video->path);
    const std::string_view video_stem = StemOf(NameOf(video->path));
    // True when the torrent holds exactly one video, which lets files in a subtitles folder count
    // without the video's name.
    const bool only_video = std::count_if(files.begin(), files.end(), [](const TorrentFile& f) {
                                return PlayableKindOf(f.path) == PlayableKind::kVideo;
                            }) == 1;

    std::vector<SubtitleTrack> tracks;
    for (const TorrentFile& file : files) {
        // Files of unknown format, with no size, or larger than kMaxSubtitleBytes are never
        // offered.
        if (SubtitleFormatOf(file.path) == SubtitleFormat::kNone || file.size <= 0 ||
            file.size > static_cast<std::int64_t>(kMaxSubtitleBytes)) {
            continue;
        }
        const std::string_view folder = FolderOf(file.path);
        const std::string_view stem = StemOf(NameOf(file.path));
        std::optional<std::string_view> name_part;
        if (folder == video_folder) {
            name_part = AfterVideoStem(stem, video_stem);
        } else if (folder.size() > video_folder.size() &&
                   (video_folder.empty() ||
                    (folder.substr(0, video_folder.size()) == video_folder &&
                     folder[video_folder.size()] == '/'))) {
            // Up to two folders below the video's: "Subs/" or "Subs/<video>/".
            std::string_view below =
                folder.substr(video_folder.empty() ? 0 : video_folder.size() + 1);
            // For a video in "Show" and a subtitle in "Show/Subs/Ep1", below is "Subs/Ep1", first
            // is "Subs" and second is "Ep1". The '/' test above keeps "Show2/Subs" from counting
            // as below "Show", and an empty video folder puts every folder below it.
            const size_t slash = below.find('/');
            const std::string_view first = below.substr(0, slash);
            const std::string_view second =
                slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
            if (IsSubtitlesFolder(first) && second.find('/') == std::string_view::npos) {
                if (!second.empty()) {
                    // In "Subs/<name>/", the folder must match the video's stem in any case; the
                    // file's whole stem is then its language part, as in
                    // "Subs/Film/2_English.srt".
                    if (AsciiLowered(second) == AsciiLowered(video_stem)) {
                        name_part = stem;
                    }
                } else if (const auto after = AfterVideoStem(stem, video_stem)) {
                    name_part = after;
                } else if (only_video) {
                    name_part = stem;  // a film's own subtitles folder
                }
            }
        }
        if (!name_part) {
            continue;
        }
        // An empty label, as from a file named exactly like the video, becomes the generic
        // "Subtitles".
        SubtitleTrack track{file.index, file.path, LanguageOfSubtitleName(*name_part)};
        if (track.language.label.empty()) {
            track.language.label = N_("Subtitles");
        }
        tracks.push_back(std::move(track));
    }
    // Equal labels fall back to the path, so the same files always come back in the same order.
    std::sort(tracks.begin(), tracks.end(), [](const SubtitleTrack& a, const SubtitleTrack& b) {
        return std::tie(a.language.label, a.path) < std::tie(b.language.label, b.path);
    });
    return tracks;
}

}  // namespace miravue::player_service
