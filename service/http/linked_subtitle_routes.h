#pragma once
// The subtitle files beside a copied media address, for the page's <track>s.

#include <string>

#include "fetch/pinned_host.h"
#include "http/route_handler.h"

namespace miravue::player_service {

// GET /subtitles?media=<media address>: the subtitle files beside it, as the JSON the torrent's
// list is in, each at a capability of the asking page; only for the page's own address or one
// its resolution produced.
void AnswerLinkedSubtitles(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params);
// The `n`th of them as WebVTT (behind /subtitle/<capability>.vtt).
// `pin` is the user's own host, the one that may be internal.
void SendLinkedSubtitle(const PinnedHost& pin, const std::string& media, int n,
                        httplib::Response& response);

}  // namespace miravue::player_service
