#pragma once
// What one transfer (one request and its response) collects, through libcurl's callbacks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace miravue::platform::curl_backend {

struct Transfer {
    std::string headers;
    bool headers_complete = false;
    std::vector<std::uint8_t> body;
    bool body_too_large = false;
};

// CURLOPT_HEADERFUNCTION, with a Transfer as its data: keeps the final response's header
// lines in CRLF form, ended by an empty line.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user);
// CURLOPT_WRITEFUNCTION, with a Transfer as its data: appends to the body, up to a bound.
std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* user);

}  // namespace miravue::platform::curl_backend
