#pragma once
// One send of a request on libcurl: the transfer, and the redirects followed on the
// caller's behalf, within one deadline.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gtk/curl_response.h"
#include "platform/gtk/internet_handles.h"

namespace miravue::platform::curl_backend {

// Performs the request and the redirects it may follow; fills `out` with the final
// response. False when no complete response arrived.
bool Perform(const Request& request, std::string_view headerBlock,
             std::span<const std::uint8_t> body, Transfer& out);

}  // namespace miravue::platform::curl_backend
