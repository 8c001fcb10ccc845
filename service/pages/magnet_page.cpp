#include "pages/magnet_page.h"

#include "os/missing_engine_text.h"
#include "text/html_escape.h"

namespace miravue::player_service {

void AppendMagnetSection(std::string& html, std::string_view link, std::string_view info_hash) {
    html += "<section class=\"card\"><h1>Magnet link</h1>\n";
    html += "<p class=\"label\">Info hash</p><p>";
    if (info_hash.empty()) {
        html += "<span class=\"hash missing\">none: the torrent could not be read</span>";
    } else {
        html += "<code class=\"hash\" id=\"info-hash\">" + HtmlEscape(info_hash) + "</code>";
    }
    html += "</p>\n";
    html += "<p class=\"label\">Link</p><p class=\"address\">" + HtmlEscape(link) + "</p>\n";
    html += "<p class=\"note\">" + HtmlEscape(NoTorrentStreamerText()) + "</p>";
    html += "</section>\n";
}

}  // namespace miravue::player_service
