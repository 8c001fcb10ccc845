/*
 * Route handlers for the torrent that the asking page plays: its status, prefetch of a file, its
 * subtitle track list, a grant of a stream address, its chapters, and one subtitle file as WebVTT.
 * Each page-facing handler first calls EngineForPage, which checks the asking page, checks that
 * the page's own torrent has the path's hash, and then fetches the engine. When it returns null,
 * the refusal is already in the response, so the handler only returns. The addresses handed to the
 * page come from GrantPath, and SendTorrentSubtitle takes a hash and index its caller already
 * resolved, so it makes no page check. Subtitles and chapters are opened beside the play, never as
 * it.
 */
#include "http/torrent_routes.h"
#include "common/i18n/translate.h"
#include "http/request_language.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>

#include "history/resume_plan.h"
#include "http/chapter_routes.h"
#include "http/page_request.h"
#include "http/text_answer.h"
#include "http/webvtt_answer.h"
#include "resolve/magnet_link.h"
#include "streaming/torrent_status_json.h"
#include "subtitles/subtitle_files.h"
#include "subtitles/subtitle_text.h"

namespace miravue::player_service {

namespace {

// Reads the whole of a subtitle file of the torrent into `bytes`; false, with the answer said,
// when it cannot.
bool ReadSubtitleFile(TorrentFileReader& reader, std::string& bytes, httplib::Response& response) {
    // The buffer is sized to the whole file up front, so each read writes straight into the
    // unfilled tail. The caller has already bounded the size by kMaxSubtitleBytes.
    bytes.assign(static_cast<size_t>(reader.size()), '\0');
    std::int64_t offset = 0;
    // A read may return fewer bytes than asked, so the loop advances by each read's length until
    // the file is full. For example, a 3000-byte file read as 2048 and then 952 bytes takes two
    // passes.
    while (offset < reader.size()) {
        const ReadResult read = reader.Read(
            offset, {bytes.data() + offset, bytes.size() - static_cast<size_t>(offset)});
        if (read.outcome != ReadResult::Outcome::kData) {
            // A timed-out read becomes 504 and any other failure 502; true comes back only once
            // every byte has arrived.
            SendText(response, read.outcome == ReadResult::Outcome::kTimedOut ? 504 : 502,
                     "The subtitle file could not be read from the torrent.");
            return false;
        }
        offset += static_cast<std::int64_t>(read.length);
    }
    return true;
}

// The engine, when the asking page plays the torrent `hash`; null with the refusal answered.
TorrentStreamer* EngineForPage(ServiceParts& parts, const httplib::Request& request,
                               httplib::Response& response, std::string_view hash,
                               std::optional<AskingPage>& page) {
    // The page is an out-parameter, so callers can pass it on to GrantPath after the checks.
    page = AskingPageOf(parts, request, response);
    if (!page) {
        return nullptr;
    }
    // A page may only ask about the torrent it plays. Any other hash is refused, even one the
    // engine holds.
    if (page->facts.info_hash != hash) {
        RefuseOtherThanPlayed(response);
        return nullptr;
    }
    // When there is no engine, TorrentEngine sets 404 itself, which keeps the rule that null means
    // the answer is already given.
    return TorrentEngine(parts, response);
}

// Matches each entry's index field, not its position in the list.
bool HasFile(const TorrentStatus& status, int file) {
    return std::any_of(status.files.begin(), status.files.end(),
                       [file](const TorrentFile& entry) { return entry.index == file; });
}

}  // namespace

TorrentStreamer* TorrentEngine(ServiceParts& parts, httplib::Response& response) {
    // Only the status is set, with no body.
    if (!parts.engines.torrents) {
        response.status = 404;  // the error page says there is nothing here
    }
    return parts.engines.torrents.get();
}

void AnswerTorrentStatus(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams& params) {
    std::optional<AskingPage> page;
    TorrentStreamer* torrents = EngineForPage(parts, request, response, params[0], page);
    if (torrents == nullptr) {
        return;
    }
    const auto status = torrents->Status(std::string(params[0]));
    // The page check passed, but the engine may still not hold the torrent. The answer is JSON
    // because the page polls this route for JSON.
    if (!status) {
        response.status = 404;
        response.set_content("{\"error\":\"unknown torrent\"}", "application/json");
        return;
    }
    // The torrent's trouble was put in words before anyone asked: in the asking page's language.
    TorrentStatus told = *status;
    // Only the copy's error text is translated, so the engine's own status keeps its words.
    told.error = i18n::TranslateText(RequestLanguage(request), told.error);
    response.set_header("Cache-Control", "no-store");
    response.set_content(StatusJson(told), "application/json");
}

void AnswerTorrentPrefetch(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params) {
    std::optional<AskingPage> page;
    TorrentStreamer* torrents = EngineForPage(parts, request, response, params[0], page);
    if (torrents == nullptr) {
        return;
    }
    // False means no such torrent or file index. Success is a bodyless 204.
    if (!torrents->Prefetch(std::string(params[0]), PathIndex(params[1]))) {
        SendText(response, 404, "No such file in this torrent.");
        return;
    }
    response.status = 204;
}

void AnswerTorrentSubtitles(ServiceParts& parts, const httplib::Request& request,
                            httplib::Response& response, const PathParams& params) {
    std::optional<AskingPage> page;
    TorrentStreamer* torrents = EngineForPage(parts, request, response, params[0], page);
    if (torrents == nullptr) {
        return;
    }
    const std::string hash(params[0]);
    const auto status = torrents->Status(hash);
    if (!status) {
        SendText(response, 404, "This torrent is not open in the player.");
        return;
    }
    const i18n::Language language = RequestLanguage(request);
    nlohmann::json tracks = nlohmann::json::array();
    for (const SubtitleTrack& track : SubtitlesFor(status->files, PathIndex(params[1]))) {
        const std::string src =
            GrantPath(parts, *page, {MediaResource::Kind::kTorrentSubtitle, hash, track.index},
                      "/subtitle/", ".vtt");
        // A grant can come back empty, for example when the page already holds as many as it may.
        // That track is left out rather than failing the whole list.
        if (src.empty()) {
            continue;
        }
        // The label is translated per request while the code stays as it is, so the page can match
        // tracks by code.
        tracks.push_back({{"index", track.index},
                          {"path", track.path},
                          {"language", track.language.code},
                          {"label", i18n::TranslateText(language, track.language.label)},
                          {"src", src}});
    }
    response.set_header("Cache-Control", "no-store");
    SendJson(response, tracks, "application/json");
}

void AnswerTorrentStreamGrant(ServiceParts& parts, const httplib::Request& request,
                              httplib::Response& response, const PathParams& params) {
    std::optional<AskingPage> page;
    TorrentStreamer* torrents = EngineForPage(parts, request, response, params[0], page);
    if (torrents == nullptr) {
        return;
    }
    const std::string hash(params[0]);
    const int file = PathIndex(params[1]);
    const auto status = torrents->Status(hash);
    // Before its file list comes, a file of the page's torrent may be asked for already: its
    // stream waits for the list, as long as any stream waits.
    if (!status || (!status->files.empty() && !HasFile(*status, file))) {
        SendText(response, 404, "No such file in this torrent.");
        return;
    }
    const std::string src =
        GrantPath(parts, *page, {MediaResource::Kind::kTorrentFile, hash, file}, "/stream/");
    // An empty grant means the page holds as many addresses as it may, hence 503 rather than 404.
    if (src.empty()) {
        SendText(response, 503, "This page holds as many files as it may.");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    // With the file's address, where it starts: the page sets both before the first frame.
    SendJson(response,
             {{"src", src}, {"resume", ResumeJson(parts.history.Find(MagnetOfHash(hash), file))}},
             "application/json");
}

void SendTorrentSubtitle(ServiceParts& parts, const std::string& hash, int file,
                         httplib::Response& response) {
    // There is no page check here, since hash and file come from the caller. A missing engine
    // leaves TorrentEngine's 404 in place.
    TorrentStreamer* torrents = TorrentEngine(parts, response);
    if (torrents == nullptr) {
        return;
    }
    // Opening beside the play keeps the download where the playing file needs it while the
    // subtitle is read.
    OpenResult opened = torrents->Open(hash, file, FileUse::kBeside);
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        // Missing metadata is 504, like a timeout; every other open failure reads as an absent
        // subtitle.
        SendText(response, opened.outcome == OpenResult::Outcome::kNoMetadata ? 504 : 404,
                 "No such subtitle file in this torrent.");
        return;
    }
    TorrentFileReader& reader = *opened.reader;
    const SubtitleFormat format = SubtitleFormatOf(reader.path());
    // Unknown formats, empty files and files over kMaxSubtitleBytes are refused before any byte is
    // read. This also bounds the buffer that ReadSubtitleFile allocates.
    if (format == SubtitleFormat::kNone || reader.size() <= 0 ||
        reader.size() > static_cast<std::int64_t>(kMaxSubtitleBytes)) {
        SendText(response, 404, "No such subtitle file in this torrent.");
        return;
    }
    std::string bytes;
    // On failure, ReadSubtitleFile has already set the answer.
    if (ReadSubtitleFile(reader, bytes, response)) {
        SendWebVtt(response, bytes, format);
    }
}

}  // namespace miravue::player_service

namespace miravue::player_service {

void AnswerTorrentChapters(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params) {
    std::optional<AskingPage> page;
    TorrentStreamer* torrents = EngineForPage(parts, request, response, params[0], page);
    if (torrents == nullptr) {
        return;
    }
    // Read beside the play: the download stays where the picture needs it.
    OpenResult opened =
        torrents->Open(std::string(params[0]), PathIndex(params[1]), FileUse::kBeside);
    // The failure mapping is the same as for subtitles: no metadata is 504, anything else 404.
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        SendText(response, opened.outcome == OpenResult::Outcome::kNoMetadata ? 504 : 404,
                 "No such file in this torrent.");
        return;
    }
    int reads = 0;
    // `opened` stays in scope until SendChapters returns, so the reader outlives every read that
    // ReadChapters makes through TorrentFileReadAt.
    SendChapters(response,
                 ReadChapters(TorrentFileReadAt(*opened.reader, reads), opened.reader->size()));
}

}  // namespace miravue::player_service
