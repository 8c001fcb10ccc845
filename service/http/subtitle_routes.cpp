#include "http/subtitle_routes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>

#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_files.h"
#include "subtitles/subtitle_text.h"

namespace miravue::player_service {

namespace {

void SendText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

int FileIndex(const std::string& text) {
    int index = -1;
    std::from_chars(text.data(), text.data() + text.size(), index);
    return index;
}

void ListSubtitles(TorrentStreamer& streamer, const httplib::Request& request,
                   httplib::Response& response) {
    const std::string hash = request.matches[1];
    const auto status = streamer.Status(hash);
    if (!status) {
        SendText(response, 404, "This torrent is not open in the player.");
        return;
    }
    nlohmann::json tracks = nlohmann::json::array();
    for (const SubtitleTrack& track : SubtitlesFor(status->files, FileIndex(request.matches[2]))) {
        tracks.push_back(
            {{"index", track.index},
             {"path", track.path},
             {"language", track.language.code},
             {"label", track.language.label},
             {"src", "/torrent/" + hash + "/subtitle/" + std::to_string(track.index) + ".vtt"}});
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(tracks.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

void ServeSubtitle(TorrentStreamer& streamer, const httplib::Request& request,
                   httplib::Response& response) {
    OpenResult opened =
        streamer.Open(request.matches[1], FileIndex(request.matches[2]), FileUse::kBeside);
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        SendText(response, opened.outcome == OpenResult::Outcome::kNoMetadata ? 504 : 404,
                 "No such subtitle file in this torrent.");
        return;
    }
    TorrentFileReader& reader = *opened.reader;
    const SubtitleFormat format = SubtitleFormatOf(reader.path());
    if (format == SubtitleFormat::kNone || reader.size() <= 0 ||
        reader.size() > static_cast<std::int64_t>(kMaxSubtitleBytes)) {
        SendText(response, 404, "No such subtitle file in this torrent.");
        return;
    }
    std::string bytes(static_cast<size_t>(reader.size()), '\0');
    std::int64_t offset = 0;
    while (offset < reader.size()) {
        const ReadResult read = reader.Read(
            offset, {bytes.data() + offset, bytes.size() - static_cast<size_t>(offset)});
        if (read.outcome != ReadResult::Outcome::kData) {
            SendText(response, read.outcome == ReadResult::Outcome::kTimedOut ? 504 : 502,
                     "The subtitle file could not be read from the torrent.");
            return;
        }
        offset += static_cast<std::int64_t>(read.length);
    }
    const auto decoded = DecodeSubtitleBytes(bytes);
    std::string error;
    const auto vtt = decoded ? ToWebVtt(decoded->utf8, format, error) : std::nullopt;
    if (!vtt) {
        SendText(response, 422,
                 "The subtitle file cannot be shown: " +
                     (decoded ? error : std::string("its text is in no encoding we can read")) +
                     ".");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(*vtt, "text/vtt; charset=utf-8");
}

}  // namespace

void AddSubtitleRoutes(httplib::Server& server, TorrentStreamer& streamer) {
    server.Get(R"(/torrent/([0-9a-f]{40})/subtitles/([0-9]{1,6}))",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   ListSubtitles(streamer, request, response);
               });
    server.Get(R"(/torrent/([0-9a-f]{40})/subtitle/([0-9]{1,6})\.vtt)",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   ServeSubtitle(streamer, request, response);
               });
}

}  // namespace miravue::player_service
