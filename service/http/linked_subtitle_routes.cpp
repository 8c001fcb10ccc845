#include "http/linked_subtitle_routes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "common/i18n/translate.h"
#include "fetch/guarded_fetch.h"
#include "fetch/http_url.h"
#include "http/page_request.h"
#include "http/request_language.h"
#include "http/text_answer.h"
#include "http/webvtt_answer.h"
#include "subtitles/subtitle_files.h"
#include "subtitles/subtitles_beside_url.h"
#include "text/ascii.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// Nothing is asked of a server that does not hold the file: a subtitle beside a media file on
// a web server is there, or its server says 404 at once.
constexpr std::chrono::milliseconds kLinkedSubtitleTimeout{4000};

// In English, the catalog's key: the route says it in the asking page's language.
std::string_view TrackLabel(SubtitleFormat format) {
    return format == SubtitleFormat::kVtt ? N_("Subtitles (WebVTT)") : N_("Subtitles (SubRip)");
}

}  // namespace

void AnswerLinkedSubtitles(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    const std::string media(TrimAscii(PercentDecode(QueryParameter(request.target, "media"))));
    if (!PagePlays(page->facts, media)) {
        RefuseOtherThanPlayed(response);
        return;
    }
    const std::optional<HttpUrl> media_url = ParseHttpUrl(media);
    const std::vector<std::string> beside =
        media_url ? SubtitleAddressesBeside(media) : std::vector<std::string>();
    nlohmann::json tracks = nlohmann::json::array();
    for (size_t n = 0; n < beside.size(); ++n) {
        const std::string& address = beside[n];
        // Internal only when the user opened an address on that host, at its pinned addresses.
        const HeadAnswer head = FetchHead(address, {}, parts.PinOf(media), kLinkedSubtitleTimeout);
        // A site that answers every address with its home page has no subtitle there.
        if (!head.reached || head.status < 200 || head.status > 299 ||
            AsciiLowered(head.content_type).find("html") != std::string::npos) {
            continue;
        }
        const std::string src = GrantPath(
            parts, *page, {MediaResource::Kind::kLinkedSubtitle, media, static_cast<int>(n)},
            "/subtitle/", ".vtt");
        if (!src.empty()) {
            tracks.push_back({{"language", ""},
                              {"label", i18n::Tr(RequestLanguage(request),
                                                 TrackLabel(SubtitleFormatOf(address)))},
                              {"src", src}});
        }
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(tracks.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

// Only a file beside the media the page plays is ever fetched, named by its place in that
// list: the route fetches no address a page makes up.
void SendLinkedSubtitle(const PinnedHost& pin, const std::string& media, int n,
                        httplib::Response& response) {
    const std::optional<HttpUrl> media_url = ParseHttpUrl(media);
    const std::vector<std::string> beside =
        media_url ? SubtitleAddressesBeside(media) : std::vector<std::string>();
    if (n < 0 || static_cast<size_t>(n) >= beside.size()) {
        SendText(response, 404, "No subtitle file beside this address.");
        return;
    }
    const std::string& address = beside[static_cast<size_t>(n)];
    const SubtitleFormat format = SubtitleFormatOf(address);
    // Internal only when the user opened an address on that host, at its pinned addresses.
    const FetchedBody body =
        FetchBody(address, {}, pin, kLinkedSubtitleTimeout, kMaxSubtitleBytes + 1);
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

}  // namespace miravue::player_service
