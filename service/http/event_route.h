#pragma once
// POST /event: a playback event of the player page, noted in the history and written to the
// request log.

#include "http/route_handler.h"

namespace miravue::player_service {

void AnswerEvent(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                 const PathParams& params);

}  // namespace miravue::player_service
