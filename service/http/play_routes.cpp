#include "http/play_routes.h"

#include <optional>
#include <string>

#include "common/i18n/translate.h"
#include "fetch/http_status.h"
#include "fetch/http_url.h"
#include "history/resume_plan.h"
#include "http/page_request.h"
#include "http/request_address.h"
#include "http/request_language.h"
#include "http/text_answer.h"
#include "pages/play_page.h"
#include "pages/torrent_page.h"
#include "resolve/address.h"
#include "resolve/content_probe.h"
#include "resolve/relay_need.h"
#include "text/ascii.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

// A magnet link the engine took plays on the torrent page; false when there is none to take it.
bool AnswerTorrentPage(ServiceParts& parts, const Address& address, const std::string& token,
                       i18n::Language language, httplib::Response& response) {
    if (address.kind != AddressKind::kMagnet || !address.magnet.ok || !parts.engines.torrents ||
        !parts.engines.torrents->Add(address.magnet.link)) {
        return false;
    }
    response.set_content(
        RenderTorrentPage(address.text, address.magnet.link.info_hash, token, language),
        "text/html; charset=utf-8");
    return true;
}

// What /resolve says of a source it could play; a relayed one plays from a capability that
// is the page's alone, a direct one may be probed and have subtitles found beside it.
void AddPlayable(ServiceParts& parts, const AskingPage& page, const PlaySource& source,
                 Json& json) {
    json["kind"] = MediaKindName(source.type.kind);
    json["mime"] = source.type.mime;
    json["title"] = source.title;
    json["format"] = source.format;
    const bool relayed = NeedsRelay(source.headers);
    if (relayed) {
        const std::string path =
            parts.relay.Register(source.url, source.headers, parts.PinOf(page.facts.address),
                                 source.type.kind == MediaKind::kHls ? MediaRelay::Kind::kHlsStream
                                                                     : MediaRelay::Kind::kMedia);
        const std::string token = path.substr(path.rfind('/') + 1);
        json["src"] = GrantPath(parts, page, {MediaResource::Kind::kRelay, token, -1}, "/relay/");
    } else {
        parts.pages.NoteReached(page.token, source.url);
        json["src"] = source.url;
    }
    json["relayed"] = relayed;
}

// The address a top-level /play load may play: the login's secret with the address it
// carries, or a one-time address of the history's.
std::optional<std::string> AddressToPlay(ServiceParts& parts, const httplib::Request& request) {
    if (parts.capability.GrantedBy(request.target)) {
        return RequestAddress(request.target);
    }
    const std::string_view ticket = QueryParameter(request.target, "t");
    if (ticket.empty()) {
        return std::nullopt;
    }
    std::optional<Ticket> redeemed = parts.pages.Redeem(ticket, Ticket::Kind::kPlay);
    return redeemed ? std::optional<std::string>(std::move(redeemed->address)) : std::nullopt;
}

}  // namespace

void AnswerPlay(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                const PathParams&) {
    const i18n::Language language = RequestLanguage(request);
    const std::optional<std::string> copied = AddressToPlay(parts, request);
    // Only the program has the secret that /key hands out: a play page that any other page
    // or program opens shows the address and starts nothing.
    if (!copied) {
        response.set_content(RenderForeignPlayPage(RequestAddress(request.target), language),
                             "text/html; charset=utf-8");
        return;
    }
    PagePlan plan = PlanPage(ReadAddress(*copied));
    // The one host that may be on this machine or its network, and only where it is now.
    if (const std::optional<HttpUrl> url = ParseHttpUrl(plan.address.text)) {
        parts.pins.Pin(url->host);
    }
    PageFacts facts{PageKind::kPlayer, plan.address.text, {}, {}};
    if (plan.address.kind == AddressKind::kMagnet && plan.address.magnet.ok) {
        facts.info_hash = plan.address.magnet.link.info_hash;
    }
    const std::optional<std::string> token = parts.pages.Open(std::move(facts));
    if (!token) {
        response.status = 503;
        response.set_content(
            RenderMessagePage(i18n::Tr(language, "Cannot play now"),
                              i18n::Tr(language, "The system gave no random bytes for this page."),
                              language),
            "text/html; charset=utf-8");
        return;
    }
    if (AnswerTorrentPage(parts, plan.address, *token, language, response)) {
        return;
    }
    for (const std::string& notice : parts.notices.Get()) {
        plan.notices.push_back(i18n::TranslateText(language, notice));
    }
    plan.language = language;
    plan.page_token = *token;
    if (plan.address.kind == AddressKind::kMedia) {
        plan.resume = ResumeJson(parts.history.Find(plan.address.text, -1));
    }
    response.set_content(RenderPlayPage(plan), "text/html; charset=utf-8");
}

void AnswerResolve(ServiceParts& parts, const httplib::Request& request,
                   httplib::Response& response, const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    // The page's own address, never one in the query: a page resolves what it plays.
    const std::string& address = page->facts.address;
    if (ClassifyAddress(address) != AddressKind::kMedia) {
        SendJson(response,
                 {{"ok", false},
                  {"error", i18n::Tr(RequestLanguage(request), "not an http or https address")}});
        return;
    }
    const PlaySource source = parts.resolver.Resolve(address);
    if (source.busy) {
        response.status = 503;
        response.set_header("Retry-After", "5");
    }
    Json json = {{"ok", source.ok}};
    if (source.http_status != 0) {
        json["status"] = source.http_status;
    }
    if (!source.resolver.empty()) {
        json["resolver"] = source.resolver;
    }
    if (source.ok) {
        AddPlayable(parts, *page, source, json);
        // Before the media is handed over, so that it starts where it stopped.
        json["resume"] = ResumeJson(parts.history.Find(address, -1));
    } else {
        // Put in words deep down, before the page's language was known.
        const i18n::Language language = RequestLanguage(request);
        json["error"] = i18n::TranslateText(language, source.error);
        if (!source.details.empty()) {
            json["details"] = i18n::TranslateText(language, source.details);
        }
    }
    SendJson(response, json);
}

void AnswerProbe(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                 const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    // The page asks with the address it holds, in UTF-8 (not the program's GBK bytes).
    const std::string address(TrimAscii(PercentDecode(QueryParameter(request.target, "url"))));
    if (!PagePlays(page->facts, address)) {
        RefuseOtherThanPlayed(response);
        return;
    }
    const ProbeResult probe = ProbeMedia(address, parts.PinOf(address), kProbeTimeout);
    Json json = {{"reached", probe.reached}, {"status", probe.status}};
    const i18n::Language language = RequestLanguage(request);
    if (probe.reached) {
        json["content_type"] = probe.content_type;
        if (probe.status >= 400) {
            json["error"] =
                i18n::Fill(i18n::Tr(language, "the media server answered {0}"),
                           {i18n::TranslateText(language, DescribeHttpStatus(probe.status))});
        }
    } else {
        json["error"] = i18n::Fill(i18n::Tr(language, "the media server could not be reached: {0}"),
                                   {i18n::TranslateText(language, probe.error)});
    }
    SendJson(response, json);
}

}  // namespace miravue::player_service
