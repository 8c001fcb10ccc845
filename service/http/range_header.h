#pragma once
// Whether a request's Range header is one httplib cannot read. httplib then leaves the request
// without ranges and the route decides: a stream refuses it with its file's length, every other
// route with 416 alone.

#include <httplib.h>

namespace miravue::player_service {

bool RangeIsMalformed(const httplib::Request& request);

}  // namespace miravue::player_service
