#pragma once
// The player page: what the program's browser shows for one address.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "common/i18n/language.h"
#include "resolve/address.h"
#include "resolve/media_kind.h"

namespace miravue::player_service {

struct PagePlan {
    Address address;
    MediaType media;                   // for kMedia, by the extension; kUnknown: the page asks
                                       // /resolve for the rest
    std::vector<std::string> notices;  // said on top of the page, such as a missing decoder
    std::string page_token;            // what the page's own script sends with its requests
    i18n::Language language;           // the viewer's, from the browser's Accept-Language
    // Where the play starts and the viewer's choices for it (resume_plan.h); empty: the start.
    nlohmann::json resume = nlohmann::json::object();
};

PagePlan PlanPage(Address address);

// The complete HTML page. Every part of the address is escaped; only http and https URLs ever
// reach an attribute. Direct media is in the HTML itself, so that a browser without script
// (or with an old one) still shows a plain player.
std::string RenderPlayPage(const PagePlan& plan);

// The page of a /play request that did not come from the Miravue program: the address as text,
// and where to play it from. Nothing in it fetches or plays anything.
std::string RenderForeignPlayPage(std::string_view utf8_address,
                                  i18n::Language language = i18n::kEnglish);

// The start of every page of the player's look, up to and with its <main>; the pages of the
// program's own plays link to the history. `page_token`, when not empty, is for the page's
// own script (page.js) to send with its requests. The page's lang names the catalog its
// scripts read (text.js).
void AppendPageHead(std::string& html, i18n::Language language, bool history_link = false,
                    std::string_view page_token = {});

// The <meta> that hands a page its token.
std::string PageTokenMeta(std::string_view page_token);

// A page of the same look that only says something: for requests the service cannot answer.
// `title` and `text` are in `language` already.
std::string RenderMessagePage(std::string_view title, std::string_view text,
                              i18n::Language language = i18n::kEnglish);

// "Miravue reference player service" and the end of the page.
void AppendPageFoot(std::string& html, i18n::Language language);

}  // namespace miravue::player_service
