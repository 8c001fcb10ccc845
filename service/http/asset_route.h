#pragma once
// GET /page/<name>: the page's scripts, styles and stream libraries, built into the service.

#include "http/route_handler.h"

namespace miravue::player_service {

void AnswerPageAsset(ServiceParts& parts, const httplib::Request& request,
                     httplib::Response& response, const PathParams& params);

}  // namespace miravue::player_service
