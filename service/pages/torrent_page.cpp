/*
 * Builds the torrent player page as one HTML string, in order: the head (language tag, an optional
 * token meta, the title and the shared styles), then a body of mostly empty placeholders for the
 * page's script, then the script tags. Every translated or user-given piece of text passes through
 * HtmlEscape before it is appended.
 */
#include "pages/torrent_page.h"

#include "common/i18n/translate.h"
#include "pages/page_assets.h"
#include "pages/play_page.h"
#include "text/html_escape.h"

namespace miravue::player_service {

std::string RenderTorrentPage(std::string_view magnet_link, std::string_view info_hash,
                              std::string_view page_token, i18n::Language language) {
    using i18n::Tr;
    std::string html;
    // Only a capacity hint: a longer page still grows the string.
    html.reserve(8192);
    html += "<!DOCTYPE html>\n<html lang=\"";
    html += i18n::LanguageTag(language);
    html += "\"><head><meta charset=\"utf-8\">\n";
    html += "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n";
    // With no token the head carries no token meta element at all.
    if (!page_token.empty()) {
        html += PageTokenMeta(page_token);
    }
    const std::string title = HtmlEscape(Tr(language, "Miravue player"));
    html += "<title>" + title + "</title>\n<style>";
    html += PageStyles("torrent");
    // The hash goes inside a double-quoted attribute, so it is escaped even though the header
    // describes it as hex digits.
    html += "</style></head>\n<body data-hash=\"" + HtmlEscape(info_hash) + "\">\n";
    html += "<header>&#9654; " + title + "</header>\n<main>\n";
    html += "<div id=\"stage\"><div id=\"notice\" role=\"status\"></div></div>\n";
    html += "<div id=\"series\"><button id=\"previous\" type=\"button\">&#9664; " +
            HtmlEscape(Tr(language, "Previous")) + "</button>";
    html += "<button id=\"next\" type=\"button\">" + HtmlEscape(Tr(language, "Next")) +
            " &#9654;</button>";
    html += "<span id=\"episode\"></span></div>\n";
    html += "<p id=\"state\">" + HtmlEscape(Tr(language, "Starting the torrent…")) + "</p>\n";
    html += "<div id=\"problem\" role=\"alert\"></div>\n";
    html += "<table id=\"files\"></table>\n";
    html += "<p class=\"address\" id=\"address\">" + HtmlEscape(magnet_link) + "</p>\n";
    html += "</main>\n";
    html += PageScriptTags("torrent");
    html += "</body></html>\n";
    return html;
}

}  // namespace miravue::player_service
