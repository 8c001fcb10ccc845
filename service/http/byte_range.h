#pragma once
// The Range header of a request for a file of known size.

#include <cstdint>
#include <string_view>

namespace miravue::player_service {

struct RangeRequest {
    enum class Kind {
        kWhole,          // no usable Range: the whole file, 200
        kPart,           // bytes first..last, both inclusive, 206
        kUnsatisfiable,  // a bytes range that misses the file or is malformed, 416
    };
    Kind kind = Kind::kWhole;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Reads "bytes=A-B", "bytes=A-" and "bytes=-N" (RFC 9110) against a file of `size` bytes. A
// last byte past the end is cut to the end. A list of several ranges is answered with the
// whole file, as the RFC allows; another unit than bytes is ignored the same way.
RangeRequest ParseRange(std::string_view header, std::int64_t size);

}  // namespace miravue::player_service
