#pragma once
// The shape of every route's handler: what the service has, the request, its answer, and what
// the placeholders of the route's path matched.

#include <httplib.h>

#include "http/route_path.h"
#include "http/service_parts.h"

namespace miravue::player_service {

using RouteHandler = void (*)(ServiceParts& parts, const httplib::Request& request,
                              httplib::Response& response, const PathParams& params);

}  // namespace miravue::player_service
