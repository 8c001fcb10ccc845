/*
 * Serves the history over HTTP: the history page, the one-time address a player page fetches to
 * open it, the resume position for what a player page plays, and the history page's removals.
 * Every route goes through the page store. A player page gets a kHistoryPage ticket from
 * AnswerHistoryOpen. AnswerHistoryPage redeems that ticket once and opens a new history page with
 * a token of its own. That token then gates remove and clear, and it holds one kPlay ticket per
 * entry for the entry's play link.
 */
#include "http/history_routes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "common/i18n/translate.h"
#include "history/resume_plan.h"
#include "http/page_request.h"
#include "http/request_language.h"
#include "http/text_answer.h"
#include "pages/history_page.h"
#include "pages/play_page.h"
#include "text/percent_decode.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

// The entry a request names: the decoded u parameter, and from f the file's place in it. The place
// stays -1 when f is absent or ParseWholeNumber gives nothing for it.
struct Key {
    std::string address;
    int file = -1;
};

// The page asks with the address it holds, in UTF-8.
Key KeyOf(const httplib::Request& request) {
    Key key;
    key.address = PercentDecode(QueryParameter(request.target, "u"));
    // The bounds passed are 0 and 1 << 20 (1048576). For example, "f=3" gives 3, while "f=x"
    // leaves -1.
    if (const auto file = ParseWholeNumber(QueryParameter(request.target, "f"), 0, 1 << 20)) {
        key.file = static_cast<int>(*file);
    }
    return key;
}

// An entry plays again at a one-time address of the history page's, as F9 would play it.
std::string PlayLink(ServiceParts& parts, const std::string& page_token,
                     const HistoryEntry& entry) {
    const std::optional<std::string> ticket =
        parts.pages.IssueTicket(page_token, {Ticket::Kind::kPlay, entry.address});
    // When the store gives no ticket (the page is gone, at its grant limit, or there are no random
    // bytes), the link is "#". The entry still renders, and the page does not fail.
    return ticket ? "/play?t=" + *ticket : "#";
}

// Whether `address` names what the page plays: its own address, or its torrent as the
// torrent page names it.
bool IsPlayedBy(const PageFacts& page, const std::string& address) {
    // Example: a page whose info_hash is "abc" also accepts "magnet:?xt=urn:btih:abc". An empty
    // info_hash is checked first, so a bare magnet prefix never matches.
    return address == page.address ||
           (!page.info_hash.empty() && address == "magnet:?xt=urn:btih:" + page.info_hash);
}

}  // namespace

void AnswerHistoryPage(ServiceParts& parts, const httplib::Request& request,
                       httplib::Response& response, const PathParams&) {
    const std::string_view ticket = QueryParameter(request.target, "t");
    // Redeem consumes the ticket, so loading the same /history?t= again ends in 403. An empty
    // ticket never reaches the store.
    const bool admitted =
        !ticket.empty() && parts.pages.Redeem(ticket, Ticket::Kind::kHistoryPage).has_value();
    const std::optional<std::string> token =
        admitted ? parts.pages.Open({PageKind::kHistory, "", "", {}}) : std::nullopt;
    const i18n::Language language = RequestLanguage(request);
    if (!token) {
        response.status = 403;
        response.set_content(
            RenderMessagePage(i18n::Tr(language, "History"),
                              i18n::Tr(language,
                                       "The history opens from the player of the Miravue "
                                       "program: press Ctrl+H there."),
                              language),
            "text/html; charset=utf-8");
        return;
    }
    // Whole seconds since the system clock's epoch, handed to the renderer with the entries.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The lambda captures parts and token by reference, so it must only be called while this
    // function runs, inside RenderHistoryPage.
    const HistoryLinks links{
        *token, [&](const HistoryEntry& entry) { return PlayLink(parts, *token, entry); },
        language};
    response.set_content(
        RenderHistoryPage(parts.history.Entries(), now, parts.history.enabled(),
                          i18n::TranslateText(language, parts.history.TakeNotice()), links),
        "text/html; charset=utf-8");
}

void AnswerHistoryOpen(ServiceParts& parts, const httplib::Request& request,
                       httplib::Response& response, const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    const std::optional<std::string> ticket =
        parts.pages.IssueTicket(page->token, {Ticket::Kind::kHistoryPage, ""});
    if (!ticket) {
        SendText(response, 503, "This page holds as many addresses as it may: press F9 again.");
        return;
    }
    // Keeps the one-time address out of any cache.
    response.set_header("Cache-Control", "no-store");
    SendJson(response, {{"url", "/history?t=" + *ticket}}, "application/json");
}

void AnswerHistoryPosition(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    const Key key = KeyOf(request);
    // Without this check, a page could learn resume positions of anything in the history.
    if (!IsPlayedBy(page->facts, key.address)) {
        RefuseOtherThanPlayed(response);
        return;
    }
    response.set_content(ResumeJson(parts.history.Find(key.address, key.file)).dump(),
                         "application/json");
}

void AnswerHistoryRemove(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams&) {
    // Only a history page's token passes here. A player page's token is refused with 403 by
    // AskingPageOf.
    if (!AskingPageOf(parts, request, response, PageKind::kHistory)) {
        return;
    }
    const Key key = KeyOf(request);
    parts.history.Remove(key.address, key.file);
    // Nothing is read from Remove: the answer is 204 with no body either way.
    response.status = 204;
}

void AnswerHistoryClear(ServiceParts& parts, const httplib::Request& request,
                        httplib::Response& response, const PathParams&) {
    if (!AskingPageOf(parts, request, response, PageKind::kHistory)) {
        return;
    }
    parts.history.Clear();
    response.status = 204;
}

}  // namespace miravue::player_service
