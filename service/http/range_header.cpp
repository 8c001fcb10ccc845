/*
 * Uses httplib's own range parser to tell whether a Range header is present but unreadable; an
 * absent header never counts.
 */
#include "http/range_header.h"

namespace miravue::player_service {

bool RangeIsMalformed(const httplib::Request& request) {
    if (!request.has_header("Range")) {
        return false;
    }
    httplib::Ranges ranges;
    return !httplib::detail::parse_range_header(request.get_header_value("Range"), ranges);
}

}  // namespace miravue::player_service
