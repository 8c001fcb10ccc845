#include "streaming/mp4_boxes.h"

#include <algorithm>

namespace miravue::player_service {

// The boxes that `bytes` consists of; nullopt when one runs past them.
std::optional<std::vector<Box>> ChildBoxes(Bytes bytes) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            return std::nullopt;
        }
        std::uint64_t size = BigEndian(bytes.subspan(at, 4));
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) {
                return std::nullopt;
            }
            size = BigEndian(bytes.subspan(at + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) {
            return std::nullopt;
        }
        boxes.push_back({std::string_view(bytes.data() + at + 4, 4),
                         bytes.subspan(at + header, static_cast<size_t>(size) - header)});
        at += static_cast<size_t>(size);
    }
    return boxes;
}

// The first box of each type in `path`, one inside the other; nullopt when one is missing or
// malformed.
std::optional<Bytes> FindBox(Bytes bytes, std::initializer_list<std::string_view> path) {
    for (const std::string_view type : path) {
        const auto boxes = ChildBoxes(bytes);
        if (!boxes) {
            return std::nullopt;
        }
        const auto found = std::find_if(boxes->begin(), boxes->end(),
                                        [&](const Box& box) { return box.type == type; });
        if (found == boxes->end()) {
            return std::nullopt;
        }
        bytes = found->body;
    }
    return bytes;
}

}  // namespace miravue::player_service
