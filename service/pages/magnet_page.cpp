#include "magnet_page.h"

#include <algorithm>
#include <cctype>

#include "ascii.h"
#include "engines_default.h"
#include "html_escape.h"

namespace miravue::player_service {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsBase32Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
}

}  // namespace

std::string MagnetInfoHash(std::string_view magnet) {
    const size_t question = magnet.find('?');
    if (question == std::string_view::npos) {
        return {};
    }
    std::string_view params = magnet.substr(question + 1);
    constexpr std::string_view kTopic = "xt=urn:btih:";
    while (!params.empty()) {
        const size_t amp = params.find('&');
        const std::string_view item = params.substr(0, amp);
        if (StartsWithNoCase(item, kTopic)) {
            std::string hash(item.substr(kTopic.size()));
            if (hash.size() == 40 && std::all_of(hash.begin(), hash.end(), IsHexDigit)) {
                return AsciiLowered(hash);
            }
            if (hash.size() == 32 && std::all_of(hash.begin(), hash.end(), IsBase32Digit)) {
                std::transform(hash.begin(), hash.end(), hash.begin(),
                               [](char c) { return static_cast<char>(std::toupper(c)); });
                return hash;
            }
            return {};
        }
        if (amp == std::string_view::npos) {
            break;
        }
        params.remove_prefix(amp + 1);
    }
    return {};
}

void AppendMagnetSection(std::string& html, std::string_view link) {
    const std::string hash = MagnetInfoHash(link);
    html += "<section class=\"card\"><h1>Magnet link</h1>\n";
    html += "<p class=\"label\">Info hash</p><p>";
    if (hash.empty()) {
        html += "<span class=\"hash missing\">none: the torrent could not be read</span>";
    } else {
        html += "<code class=\"hash\" id=\"info-hash\">" + HtmlEscape(hash) + "</code>";
    }
    html += "</p>\n";
    html += "<p class=\"label\">Link</p><p class=\"address\">" + HtmlEscape(link) + "</p>\n";
    html += "<p class=\"note\">" + HtmlEscape(NoTorrentStreamerText()) + "</p>";
    html += "</section>\n";
}

}  // namespace miravue::player_service
