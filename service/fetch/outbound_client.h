#pragma once
// The one way the service makes HTTP requests of its own (probes and relays), so every one of
// them has timeouts and follows redirects the same way.

#include <httplib.h>

#include <chrono>

#include "fetch/http_url.h"

namespace miravue::player_service {

constexpr const char* kOutboundUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Miravue";

httplib::Client MakeOutboundClient(const HttpUrl& url, std::chrono::milliseconds connect_timeout,
                                   std::chrono::milliseconds read_timeout);

// Why a request got no answer, in words for the page.
std::string DescribeClientError(httplib::Error error);

}  // namespace miravue::player_service
