#pragma once
// GET /key: the URL prefix of the player page, which the program appends an address to.

#include "http/route_handler.h"

namespace miravue::player_service {

void AnswerKey(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
               const PathParams& params);

}  // namespace miravue::player_service
