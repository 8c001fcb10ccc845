/*
 * Assembles the player's pages as HTML strings. AppendPageHead and AppendPageFoot frame each page.
 * RenderPlayPage picks the middle by the address's kind: a media stage, the magnet card, a plain
 * text card or an empty-clipboard note, followed by the play page's scripts. PlanPage only sets
 * the address and, for media, the type guessed from the URL; token, language, notices and resume
 * keep their defaults until the caller sets them. RenderMessagePage and RenderForeignPlayPage
 * reuse the frame with no history link and no scripts.
 */
#include "pages/play_page.h"

#include <cstdio>

#include "common/i18n/translate.h"
#include "pages/magnet_page.h"
#include "pages/page_assets.h"
#include "text/html_escape.h"

namespace miravue::player_service {

namespace {

using i18n::Language;
using i18n::Tr;

void AppendAddressRow(std::string& html, std::string_view address, bool is_link, Language l) {
    // The escaped address fills both the read-only field and, when is_link, the Open link;
    // rel="noreferrer" keeps the player page's address from reaching the opened site.
    const std::string escaped = HtmlEscape(address);
    html += "<div class=\"source\"><span class=\"label\">";
    html += Tr(l, "Address");
    html += "</span>";
    html += "<input id=\"address\" class=\"address-field\" readonly value=\"" + escaped + "\">";
    html += "<button id=\"copy\" type=\"button\">" + std::string(Tr(l, "Copy")) + "</button>";
    if (is_link) {
        html += "<a id=\"open\" href=\"" + escaped + "\" target=\"_blank\" rel=\"noreferrer\">" +
                std::string(Tr(l, "Open")) + "</a>";
    }
    html += "</div>\n";
}

// The media's address as the element loads it: a resumed play names its start as a media
// fragment, which the browser seeks to before it shows a frame (the address's own fragment,
// if it has one, is left alone: the page's script seeks instead).
std::string ElementSource(const PagePlan& plan) {
    // operator[] on a const json needs the key to be there, hence the contains check first.
    const nlohmann::json& position =
        plan.resume.contains("position") ? plan.resume["position"] : nlohmann::json();
    // A non-number position keeps the bare address, and so does an address with its own fragment,
    // since a second '#' would not be read as a start.
    if (!position.is_number() || plan.address.text.find('#') != std::string::npos) {
        return plan.address.text;
    }
    char start[32];
    // A position of 83.5 gives "#t=83.500"; 32 bytes hold any finite double written this way.
    std::snprintf(start, sizeof start, "#t=%.3f", position.get<double>());
    return plan.address.text + start;
}

void AppendMedia(std::string& html, const PagePlan& plan) {
    const std::string escaped = HtmlEscape(plan.address.text);
    const MediaKind kind = plan.media.kind;
    const bool direct = kind == MediaKind::kVideo || kind == MediaKind::kAudio;
    html += "<div id=\"stage\" class=\"stage\" data-kind=\"";
    html += MediaKindName(kind);
    html += "\" data-mime=\"" + HtmlEscape(plan.media.mime) + "\" data-src=\"" + escaped + "\"";
    // The resume plan reaches the page's script as JSON in an escaped data attribute, and only
    // when it has any field.
    if (!plan.resume.empty()) {
        html += " data-resume=\"" + HtmlEscape(plan.resume.dump()) + "\"";
    }
    html += ">\n";
    // Direct media stands in the HTML: it plays even where the script cannot run.
    const char* element = kind == MediaKind::kAudio ? "audio" : "video";
    html += "<";
    html += element;
    html += " id=\"player\" controls autoplay preload=\"auto\"";
    if (direct) {
        html += " src=\"" + HtmlEscape(ElementSource(plan)) + "\"";
    }
    html += ">";
    html += Tr(plan.language, "This browser cannot play media.");
    html += "</";
    html += element;
    html += ">\n<div id=\"notice\" class=\"flash\" role=\"status\"></div>";
    html += "\n<div id=\"message\" class=\"message\" hidden></div>\n</div>\n";
    html += "<p id=\"status\" class=\"status\">";
    // Non-direct media starts as "Finding the media" because its type is still to be asked for.
    html += direct ? Tr(plan.language, "Loading") : Tr(plan.language, "Finding the media");
    html += "</p>\n";
    AppendAddressRow(html, plan.address.text, true, plan.language);
    html += "<p id=\"diagnostics\" class=\"diagnostics\"></p>\n";
}

void AppendText(std::string& html, std::string_view text, Language l) {
    html += "<section class=\"card\"><h1>" + std::string(Tr(l, "Address")) + "</h1>\n";
    html += "<p class=\"address\">" + HtmlEscape(text) + "</p>\n";
    html += "<p class=\"note\">" +
            HtmlEscape(Tr(l, "Not an http or https address, so it is shown as text.")) + "</p>";
    html += "</section>\n";
}

void AppendEmpty(std::string& html, Language l) {
    html += "<section class=\"card\"><h1>" + std::string(Tr(l, "Nothing to play")) + "</h1>\n";
    html += "<p class=\"note\">" +
            HtmlEscape(Tr(l,
                          "The clipboard held no text. Copy a video link and press F9, or drop a "
                          ".torrent file on this window.")) +
            "</p></section>\n";
}

}  // namespace

// Only media addresses get a type guess; other kinds keep the default MediaType.
PagePlan PlanPage(Address address) {
    PagePlan plan;
    plan.address = std::move(address);
    if (plan.address.kind == AddressKind::kMedia) {
        plan.media = MediaTypeFromUrl(plan.address.text);
    }
    return plan;
}

std::string PageTokenMeta(std::string_view page_token) {
    return "<meta name=\"miravue-page\" content=\"" + HtmlEscape(page_token) + "\">\n";
}

void AppendPageHead(std::string& html, Language language, bool history_link,
                    std::string_view page_token) {
    html += "<!DOCTYPE html>\n<html lang=\"";
    // The lang attribute names the catalog the page's scripts read.
    html += i18n::LanguageTag(language);
    html += "\"><head><meta charset=\"utf-8\">\n";
    // Pages rendered with no token, such as message pages, get no token meta.
    if (!page_token.empty()) {
        html += PageTokenMeta(page_token);
    }
    html += "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n";
    // The page's own address holds the whole media address; its requests need not repeat it.
    html += "<meta name=\"referrer\" content=\"no-referrer\">\n";
    const std::string title = HtmlEscape(Tr(language, "Miravue player"));
    html += "<title>" + title + "</title>\n<style>";
    // Every page takes the "play" page's styles, so all of them share one look.
    html += PageStyles("play");
    html += "</style></head>\n<body>\n";
    html += "<header><span class=\"logo\">&#9654;</span>" + title;
    if (history_link) {
        html += "<a class=\"history-link\" href=\"/history\">" +
                HtmlEscape(Tr(language, "History")) + "</a>";
    }
    html += "</header>\n<main>\n";
}

void AppendPageFoot(std::string& html, Language language) {
    html += "</main>\n<footer>" + HtmlEscape(Tr(language, "Miravue reference player service")) +
            "</footer>\n";
}

std::string RenderMessagePage(std::string_view title, std::string_view text, Language language) {
    std::string html;
    AppendPageHead(html, language);
    html += "<section class=\"card\"><h1>" + HtmlEscape(title) + "</h1>\n";
    html += "<p class=\"note\">" + HtmlEscape(text) + "</p></section>\n";
    AppendPageFoot(html, language);
    html += "</body></html>\n";
    return html;
}

std::string RenderForeignPlayPage(std::string_view utf8_address, Language language) {
    std::string html;
    AppendPageHead(html, language);
    html += "<section class=\"card\"><h1>" + HtmlEscape(Tr(language, "Open this in Miravue")) +
            "</h1>\n";
    html += "<p class=\"address\">" + HtmlEscape(utf8_address) + "</p>\n";
    html += "<p class=\"note\">" +
            HtmlEscape(Tr(language,
                          "This player page plays only what the Miravue program opens. Copy the "
                          "address and press F9 in Miravue to play it.")) +
            "</p></section>\n";
    AppendPageFoot(html, language);
    html += "</body></html>\n";
    return html;
}

std::string RenderPlayPage(const PagePlan& plan) {
    std::string html;
    // Reserved room for the fixed markup plus the address, which appears escaped several times on
    // a media page.
    html.reserve(8192 + plan.address.text.size() * 3);
    AppendPageHead(html, plan.language, /*history_link=*/true, plan.page_token);
    // Notices go above the main card, in the order they were added.
    for (const std::string& notice : plan.notices) {
        html += "<p class=\"notice\">" + HtmlEscape(notice) + "</p>\n";
    }
    switch (plan.address.kind) {
        case AddressKind::kEmpty:
            AppendEmpty(html, plan.language);
            break;
        case AddressKind::kMedia:
            AppendMedia(html, plan);
            break;
        case AddressKind::kMagnet:
            AppendMagnetSection(html, plan.address.text, plan.address.magnet.link.info_hash,
                                plan.language);
            break;
        case AddressKind::kText:
            AppendText(html, plan.address.text, plan.language);
            break;
    }
    AppendPageFoot(html, plan.language);
    // Only the play page loads scripts; the message and foreign pages have none.
    html += PageScriptTags("play");
    html += "</body></html>\n";
    return html;
}

}  // namespace miravue::player_service
