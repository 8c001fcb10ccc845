#pragma once
// What a route learns of the page that asks: the page its token header names, and the one
// resource a media capability in its path stands for. Each refuses with the answer said.

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "http/page_store.h"
#include "http/service_parts.h"

namespace miravue::player_service {

struct AskingPage {
    std::string token;
    PageFacts facts;
};

// The page whose token the request carries; nullopt, with 403 answered, when it names none
// (or not one of `kind`).
std::optional<AskingPage> AskingPageOf(ServiceParts& parts, const httplib::Request& request,
                                       httplib::Response& response,
                                       PageKind kind = PageKind::kPlayer);

// 403: the page asked about something other than what it plays.
void RefuseOtherThanPlayed(httplib::Response& response);

// Whether `address` is the page's own or one its resolution produced.
bool PagePlays(const PageFacts& page, std::string_view address);

// The resource the capability `token` stands for, when it is of `kind`; nullopt, with 404
// answered, when it is unknown, of another kind or its page has gone.
std::optional<MediaResource> MediaOf(ServiceParts& parts, std::string_view token,
                                     MediaResource::Kind kind, httplib::Response& response);

// The capability path of `resource` for the page ("<prefix><token><suffix>"); empty when the
// page can hold no more.
std::string GrantPath(ServiceParts& parts, const AskingPage& page, const MediaResource& resource,
                      std::string_view prefix, std::string_view suffix = {});

}  // namespace miravue::player_service
