/*
 * Serves relayed media by the token in the first path part, but only once MediaOf accepts it as a
 * relay capability.
 */
#include "http/relay_route.h"

#include <optional>
#include <string>

#include "http/page_request.h"

namespace miravue::player_service {

void AnswerRelay(ServiceParts& parts, const httplib::Request&, httplib::Response& response,
                 const PathParams& params) {
    const std::optional<MediaResource> resource =
        MediaOf(parts, params[0], MediaResource::Kind::kRelay, response);
    // Nothing more is written here on refusal; MediaOf was handed the response.
    if (!resource) {
        return;
    }
    parts.relay.Serve(std::string(params[0]), std::string(params[1]), response);
}

}  // namespace miravue::player_service
