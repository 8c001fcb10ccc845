/*
 * Decides what happens to each request at two points, through three functions. AdmitRequest runs
 * before the body is read. Through Refuse it checks the target's length, the facts GuardRequest
 * judges, and whether the peer is the same user. A refusal ends in a status, a reason in the
 * asker's language and a closed connection. AnswerRequest runs later: it finds the route in the
 * route table and calls its handler, and it answers 416 to a malformed Range unless that route
 * takes such ranges itself. CompleteErrorAnswer fills in a page for error answers that have no
 * body.
 */
#include "http/route_dispatch.h"

#include <optional>

#include "common/i18n/translate.h"
#include "http/gated_server.h"
#include "http/range_header.h"
#include "http/request_guard.h"
#include "http/request_language.h"
#include "http/route_table.h"
#include "http/service_settings.h"
#include "os/peer_user.h"
#include "pages/play_page.h"

namespace miravue::player_service {

namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

using i18n::N_;

std::string TooLongText() {
    // The limit is shown in KiB: with kMaxRequestTarget at 64 * 1024 the message says 64. N_ only
    // marks the text; it is translated later, for the asker, by TooLongPage.
    return i18n::Fill(N_("The address is longer than {0} KiB once encoded, more than this player "
                         "takes. Copy the address of the page that shows the video instead, or a "
                         "shorter link to it."),
                      {std::to_string(kMaxRequestTarget / 1024)});
}

// 414's page, in the asker's language.
std::string TooLongPage(const httplib::Request& request, std::string_view reason) {
    const i18n::Language language = RequestLanguage(request);
    return RenderMessagePage(i18n::Tr(language, "Address too long"),
                             i18n::TranslateText(language, reason), language);
}

std::optional<Refusal> Refuse(PageStore& pages, const std::vector<std::string>& allowed_hosts,
                              const httplib::Request& request) {
    // The length is checked before any header is read, so an overlong target is answered 414
    // without GuardRequest.
    if (request.target.size() > kMaxRequestTarget) {
        return Refusal{414, TooLongText()};
    }
    // The facts are views: the header values they look at are held here.
    const std::string host = request.get_header_value("Host");
    const std::string page = request.get_header_value(std::string(kPageTokenHeader));
    const std::string transfer_encoding = request.get_header_value("Transfer-Encoding");
    const std::string content_length = request.get_header_value("Content-Length");
    // The authority is the one the route table gives the method and path. Where no route answers,
    // it is a page's token.
    RequestFacts facts{request.method,
                       request.target,
                       request.path,
                       host,
                       transfer_encoding,
                       std::nullopt,
                       AuthorityOf(request.method, request.path)};
    // This is true only when the route wants a page's token and the page header names a page the
    // store still holds. An empty header is never looked up.
    facts.holds_page =
        facts.authority == Authority::kPageToken && !page.empty() && pages.Find(page).has_value();
    // Without the header, content_length stays nullopt, so the guard can tell a missing
    // Content-Length from an empty one.
    if (request.has_header("Content-Length")) {
        facts.content_length = content_length;
    }
    if (auto refusal = GuardRequest(facts, allowed_hosts)) {
        return refusal;
    }
    // From the connection, never from the header fields of the same names: httplib files the
    // ends among the headers after the client's own, and a lookup finds the first.
    const ConnectionEnds ends{request.local_addr, request.local_port, request.remote_addr,
                              request.remote_port};
    // Any answer but kSame, an unknown peer included, is refused.
    if (PeerUserOf(ends) != PeerUser::kSame) {
        return Refusal{403, N_("This service answers only its own user's programs.")};
    }
    return std::nullopt;
}

}  // namespace

HandlerResponse AdmitRequest(PageStore& pages, const std::vector<std::string>& allowed_hosts,
                             const httplib::Request& request, httplib::Response& response) {
    const std::optional<Refusal> refusal = Refuse(pages, allowed_hosts, request);
    if (!refusal) {
        // Unhandled lets httplib go on to read the body and route the request.
        return HandlerResponse::Unhandled;
    }
    response.status = refusal->status;
    // A 414 gets the full HTML page. Any other refusal gets its reason as one line of plain text.
    if (refusal->status == 414) {
        response.set_content(TooLongPage(request, refusal->reason), "text/html; charset=utf-8");
    } else {
        response.set_content(i18n::TranslateText(RequestLanguage(request), refusal->reason) + "\n",
                             "text/plain; charset=utf-8");
    }
    // Whoever sent it may send more of it: the connection is not kept for them.
    response.set_header("Connection", "close");
    // Closes the connection on the server side as well, whatever the client does with the
    // Connection header.
    GatedServer::CloseAfterThisAnswer();
    return HandlerResponse::Handled;
}

HandlerResponse AnswerRequest(ServiceParts& parts, const httplib::Request& request,
                              httplib::Response& response) {
    const std::optional<RouteMatch> match = FindRoute(request.method, request.path);
    // A malformed Range gets 416 even when no route matches. Only a matched route marked
    // answers_malformed_range sees it, as /stream/{token} does.
    if (RangeIsMalformed(request) && !(match && match->route->answers_malformed_range)) {
        response.status = 416;
        return HandlerResponse::Handled;
    }
    if (!match) {
        return HandlerResponse::Unhandled;
    }
    match->route->handler(parts, request, response, match->params);
    return HandlerResponse::Handled;
}

void CompleteErrorAnswer(const httplib::Request& request, httplib::Response& response) {
    // A 414 always gets the full page, replacing any body it had. Other statuses get the "Not
    // here" page only when their body is empty.
    if (response.status == 414) {
        response.set_content(TooLongPage(request, TooLongText()), "text/html; charset=utf-8");
    } else if (response.body.empty()) {
        const i18n::Language language = RequestLanguage(request);
        response.set_content(
            RenderMessagePage(i18n::Tr(language, "Not here"),
                              i18n::Tr(language,
                                       "This service answers /key, /play and what the player page "
                                       "asks for; there is nothing at this address."),
                              language),
            "text/html; charset=utf-8");
    }
}

}  // namespace miravue::player_service
