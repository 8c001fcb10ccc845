/*
 * Builds the two subtitle addresses that would sit beside a media URL: the query is cut off the
 * target, the file name's last extension is replaced, and the origin goes back in front.
 */
#include "subtitles/subtitles_beside_url.h"

#include "fetch/http_url.h"

namespace miravue::player_service {

std::vector<std::string> SubtitleAddressesBeside(std::string_view media_url) {
    const std::optional<HttpUrl> url = ParseHttpUrl(media_url);
    if (!url) {
        return {};
    }
    const std::string path = url->target.substr(0, url->target.find('?'));
    const size_t name = path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    // None when the dot is missing, lies before or at the name's start (a folder's dot or a name
    // like ".mp4"), or ends the path. For "/v/Film.mp4", name is 3 and dot is 7, so the stem is
    // the origin plus "/v/Film".
    if (dot == std::string::npos || dot <= name || dot + 1 == path.size()) {
        return {};
    }
    const std::string stem = url->Origin() + path.substr(0, dot);
    return {stem + ".vtt", stem + ".srt"};
}

}  // namespace miravue::player_service
