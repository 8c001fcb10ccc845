/*
 * Answers one handed-out subtitle address. It looks up the token in the page store and sends the
 * linked or torrent subtitle that resource names. A missing token, or one naming another kind of
 * resource, gets 404.
 */
#include "http/subtitle_route.h"

#include "http/linked_subtitle_routes.h"
#include "http/page_store.h"
#include "http/text_answer.h"
#include "http/torrent_routes.h"

namespace miravue::player_service {

void AnswerSubtitle(ServiceParts& parts, const httplib::Request&, httplib::Response& response,
                    const PathParams& params) {
    // params[0] is what {token} matched, without the ".vtt" suffix.
    const std::optional<MediaResource> resource = parts.pages.Resource(params[0]);
    if (resource && resource->kind == MediaResource::Kind::kLinkedSubtitle) {
        SendLinkedSubtitle(parts.PinOf(resource->key), resource->key, resource->index, response);
    } else if (resource && resource->kind == MediaResource::Kind::kTorrentSubtitle) {
        SendTorrentSubtitle(parts, resource->key, resource->index, response);
    } else {
        SendText(response, 404, "This subtitle address has expired: press F9 again.");
    }
}

}  // namespace miravue::player_service
