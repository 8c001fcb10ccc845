#pragma once
// GET /subtitle/<capability>.vtt: one subtitle file a page was handed, beside its copied media
// or in its torrent, as WebVTT.

#include "http/route_handler.h"

namespace miravue::player_service {

void AnswerSubtitle(ServiceParts& parts, const httplib::Request& request,
                    httplib::Response& response, const PathParams& params);

}  // namespace miravue::player_service
