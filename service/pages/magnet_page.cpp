/*
 * Appends the magnet link's card. It shows the info hash, or a note that none could be read when
 * that is empty, then the link as escaped text, then the translated note from
 * NoTorrentStreamerText.
 */
#include "pages/magnet_page.h"

#include "common/i18n/translate.h"
#include "os/missing_engine_text.h"
#include "text/html_escape.h"

namespace miravue::player_service {

void AppendMagnetSection(std::string& html, std::string_view link, std::string_view info_hash,
                         i18n::Language language) {
    using i18n::Tr;
    html += "<section class=\"card\"><h1>" + HtmlEscape(Tr(language, "Magnet link")) + "</h1>\n";
    html += "<p class=\"label\">" + HtmlEscape(Tr(language, "Info hash")) + "</p><p>";
    if (info_hash.empty()) {
        html += "<span class=\"hash missing\">" +
                HtmlEscape(Tr(language, "none: the torrent could not be read")) + "</span>";
    } else {
        html += "<code class=\"hash\" id=\"info-hash\">" + HtmlEscape(info_hash) + "</code>";
    }
    html += "</p>\n";
    // The link is only written as element text, never into an attribute, so it offers no clickable
    // target.
    html += "<p class=\"label\">" + HtmlEscape(Tr(language, "Link")) + "</p><p class=\"address\">" +
            HtmlEscape(link) + "</p>\n";
    html += "<p class=\"note\">" + HtmlEscape(Tr(language, NoTorrentStreamerText())) + "</p>";
    html += "</section>\n";
}

}  // namespace miravue::player_service
