#pragma once
// GET /relay/<token> and /relay/<token>/<n>: media a resolver returned whose server wants
// headers a <video> cannot send, and what an HLS stream's playlists name. The token is a
// capability of the page the stream was resolved for, and goes with it.

#include "http/route_handler.h"

namespace miravue::player_service {

void AnswerRelay(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                 const PathParams& params);

}  // namespace miravue::player_service
