/*
 * Helps routes learn which page is asking, by its token header, and which resource a media
 * capability stands for. Each helper sends the refusal itself, so a route only returns when it
 * gets nullopt or an empty path. Lookups go through the page store, and a token lookup moves that
 * page to the front of the store's recency order.
 */
#include "http/page_request.h"

#include <algorithm>

#include "http/text_answer.h"

namespace miravue::player_service {

std::optional<AskingPage> AskingPageOf(ServiceParts& parts, const httplib::Request& request,
                                       httplib::Response& response, PageKind kind) {
    // A missing header yields an empty string, and the store is not asked at all.
    const std::string token = request.get_header_value(std::string(kPageTokenHeader));
    std::optional<PageFacts> facts = token.empty() ? std::nullopt : parts.pages.Find(token);
    // A page of the wrong kind is refused just like an unknown token. For example, a history token
    // sent to a player route gets 403.
    if (!facts || facts->kind != kind) {
        SendText(response, 403, "Only the Miravue program's own player page may ask this.");
        return std::nullopt;
    }
    return AskingPage{token, std::move(*facts)};
}

void RefuseOtherThanPlayed(httplib::Response& response) {
    SendText(response, 403, "A player page may ask only about what it plays.");
}

bool PagePlays(const PageFacts& page, std::string_view address) {
    // An empty address never matches, even against an empty page address. The reached list holds
    // at most kMaxReachedPerPage entries, and NoteReached fills it.
    return !address.empty() &&
           (address == page.address ||
            std::find(page.reached.begin(), page.reached.end(), address) != page.reached.end());
}

std::optional<MediaResource> MediaOf(ServiceParts& parts, std::string_view token,
                                     MediaResource::Kind kind, httplib::Response& response) {
    // The store's Resource does not touch recency, so loading media keeps no page alive.
    std::optional<MediaResource> resource = parts.pages.Resource(token);
    if (!resource || resource->kind != kind) {
        SendText(response, 404, "This media address has expired: press F9 again.");
        return std::nullopt;
    }
    return resource;
}

std::string GrantPath(ServiceParts& parts, const AskingPage& page, const MediaResource& resource,
                      std::string_view prefix, std::string_view suffix) {
    const std::optional<std::string> token = parts.pages.Grant(page.token, resource);
    // Failure gives an empty string rather than nullopt, and callers test the string with empty().
    return token ? std::string(prefix) + *token + std::string(suffix) : std::string();
}

}  // namespace miravue::player_service
