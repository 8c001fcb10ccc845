#pragma once
// An HTTP status in words, for the page's error line.

#include <string>

namespace miravue::player_service {

// "HTTP 404 (Not Found)"; the bare number for a status without a common name.
std::string DescribeHttpStatus(int status);

}  // namespace miravue::player_service
