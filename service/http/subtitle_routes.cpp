/*
 * Registers four httplib routes for subtitles, all of which send WebVTT through SendWebVtt. Two
 * take a torrent's hash and a file index from a regex path. ListSubtitles lists the subtitle files
 * SubtitlesFor pairs with that file. ServeSubtitle reads one whole file through TorrentStreamer.
 * The other two take the copied media address from the query and work out the subtitle addresses
 * beside it. ListLinkedSubtitles keeps only those a HEAD request finds, and ServeLinkedSubtitle
 * fetches one by its place in that list. Each list is JSON marked no-store, and each failure is a
 * short text answer.
 */
#include "http/subtitle_routes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <string>

#include "fetch/guarded_fetch.h"
#include "fetch/http_url.h"

#include "subtitles/subtitle_encoding.h"
#include "subtitles/subtitle_files.h"
#include "subtitles/subtitle_text.h"
#include "subtitles/subtitles_beside_url.h"
#include "text/ascii.h"
#include "text/percent_decode.h"
#include "text/percent_encode.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

void SendText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    // Every text answer ends with a newline.
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// The file's text as WebVTT, or why it cannot be shown.
void SendWebVtt(httplib::Response& response, std::string_view bytes, SubtitleFormat format) {
    // Bytes in no readable encoding, and text ToWebVtt cannot convert, both get 422. The message
    // is ToWebVtt's error in the second case.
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

int FileIndex(const std::string& text) {
    int index = -1;
    // The route's regex lets through only 1 to 6 digits, so the parse always succeeds and gives at
    // most 999999.
    std::from_chars(text.data(), text.data() + text.size(), index);
    return index;
}

void ListSubtitles(TorrentStreamer& streamer, const httplib::Request& request,
                   httplib::Response& response) {
    // matches[1] is the regex's first group, the 40-hex-digit hash.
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
    // Missing metadata gets 504, since the torrent may still supply it. Any other failure to open
    // gets 404.
    OpenResult opened =
        streamer.Open(request.matches[1], FileIndex(request.matches[2]), FileUse::kBeside);
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        SendText(response, opened.outcome == OpenResult::Outcome::kNoMetadata ? 504 : 404,
                 "No such subtitle file in this torrent.");
        return;
    }
    TorrentFileReader& reader = *opened.reader;
    const SubtitleFormat format = SubtitleFormatOf(reader.path());
    // A path without a subtitle format, an empty file and a file over kMaxSubtitleBytes all get
    // the same 404 as a missing file.
    if (format == SubtitleFormat::kNone || reader.size() <= 0 ||
        reader.size() > static_cast<std::int64_t>(kMaxSubtitleBytes)) {
        SendText(response, 404, "No such subtitle file in this torrent.");
        return;
    }
    std::string bytes(static_cast<size_t>(reader.size()), '\0');
    std::int64_t offset = 0;
    // Reads until the buffer is full, each read starting where the last one ended. A timeout gives
    // 504 and any other outcome but data gives 502.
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
    SendWebVtt(response, bytes, format);
}

// Nothing is asked of a server that does not hold the file: a subtitle beside a media file on
// a web server is there, or its server says 404 at once.
constexpr std::chrono::milliseconds kLinkedSubtitleTimeout{4000};

std::string CopiedMedia(const httplib::Request& request) {
    // The media parameter is percent-decoded and trimmed before it is parsed.
    return std::string(TrimAscii(PercentDecode(QueryParameter(request.target, "media"))));
}

std::string TrackLabel(SubtitleFormat format) {
    return format == SubtitleFormat::kVtt ? "Subtitles (WebVTT)" : "Subtitles (SubRip)";
}

void ListLinkedSubtitles(const httplib::Request& request, httplib::Response& response) {
    const std::string media = CopiedMedia(request);
    const std::optional<HttpUrl> media_url = ParseHttpUrl(media);
    const std::vector<std::string> beside =
        media_url ? SubtitleAddressesBeside(media) : std::vector<std::string>();
    nlohmann::json tracks = nlohmann::json::array();
    for (size_t n = 0; n < beside.size(); ++n) {
        const std::string& address = beside[n];
        // The user copied an address on that host: it may be asked even when it is internal.
        const HeadAnswer head = FetchHead(address, {}, media_url->host, kLinkedSubtitleTimeout);
        // A site that answers every address with its home page has no subtitle there.
        if (!head.reached || head.status < 200 || head.status > 299 ||
            AsciiLowered(head.content_type).find("html") != std::string::npos) {
            continue;
        }
        // A skipped address still uses up its n, so each src's n is the address's place in the
        // full beside list. ServeLinkedSubtitle rebuilds that same list from the same media.
        const SubtitleFormat format = SubtitleFormatOf(address);
        tracks.push_back({{"language", ""},
                          {"label", TrackLabel(format)},
                          {"src", "/subtitle.vtt?media=" + PercentEncodeComponent(media) +
                                      "&n=" + std::to_string(n)}});
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(tracks.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

// Only a file beside the media the user copied is ever fetched, named by its place in that
// list: the route fetches no address a page makes up.
void ServeLinkedSubtitle(const httplib::Request& request, httplib::Response& response) {
    const std::string media = CopiedMedia(request);
    const std::optional<HttpUrl> media_url = ParseHttpUrl(media);
    const std::vector<std::string> beside =
        media_url ? SubtitleAddressesBeside(media) : std::vector<std::string>();
    // A missing or unparsed n, or one past the list, gets 404. With two addresses beside the
    // media, n=2 is refused.
    const auto n = ParseWholeNumber(QueryParameter(request.target, "n"), 0, 9);
    if (!n || *n >= static_cast<std::int64_t>(beside.size())) {
        SendText(response, 404, "No subtitle file beside this address.");
        return;
    }
    const std::string& address = beside[static_cast<size_t>(*n)];
    const SubtitleFormat format = SubtitleFormatOf(address);
    // The user copied an address on that host: it may be asked even when it is internal.
    const FetchedBody body =
        FetchBody(address, {}, media_url->host, kLinkedSubtitleTimeout, kMaxSubtitleBytes + 1);
    if (!body.ok) {
        SendText(response, 502, "The subtitle file could not be fetched: " + body.error + ".");
        return;
    }
    if (body.bytes.size() > kMaxSubtitleBytes) {
        SendText(response, 422, "The subtitle file is too big to be one.");
        return;
    }
    SendWebVtt(response, body.bytes, format);
}

}  // namespace

void AddSubtitleRoutes(httplib::Server& server, TorrentStreamer& streamer) {
    // httplib matches these regexes and fills request.matches with the hash and the index.
    server.Get(R"(/torrent/([0-9a-f]{40})/subtitles/([0-9]{1,6}))",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   ListSubtitles(streamer, request, response);
               });
    server.Get(R"(/torrent/([0-9a-f]{40})/subtitle/([0-9]{1,6})\.vtt)",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   ServeSubtitle(streamer, request, response);
               });
}

void AddLinkedSubtitleRoutes(httplib::Server& server) {
    // The media address travels in the query, and these paths carry no placeholder.
    server.Get("/subtitles", [](const httplib::Request& request, httplib::Response& response) {
        ListLinkedSubtitles(request, response);
    });
    server.Get("/subtitle.vtt", [](const httplib::Request& request, httplib::Response& response) {
        ServeLinkedSubtitle(request, response);
    });
}

}  // namespace miravue::player_service
