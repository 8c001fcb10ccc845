#pragma once
// The pieces of MP4's layout the service reads: boxes (a size, a type, a body) one after the
// other, and a box body's whole numbers read in order, each within the bytes there are.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streaming/ebml.h"

namespace miravue::player_service {

using Bytes = std::span<const char>;

struct Box {
    std::string_view type;
    Bytes body;
};

// The boxes that `bytes` consists of; nullopt when one runs past them.
std::optional<std::vector<Box>> ChildBoxes(Bytes bytes);

// The first box of each type in `path`, one inside the other; nullopt when one is missing or
// malformed.
std::optional<Bytes> FindBox(Bytes bytes, std::initializer_list<std::string_view> path);

// Reads whole numbers of a box's body in order, each checked against what is left.
class BoxFields {
  public:
    explicit BoxFields(Bytes bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> Next(std::size_t width) {
        if (at_ > bytes_.size() || bytes_.size() - at_ < width) {
            return std::nullopt;
        }
        const std::uint64_t value = BigEndian(bytes_.subspan(at_, width));
        at_ += width;
        return value;
    }
    std::optional<std::string> Text(std::size_t length) {
        if (bytes_.size() - at_ < length) {
            return std::nullopt;
        }
        std::string text(bytes_.data() + at_, length);
        at_ += length;
        return text;
    }
    bool Skip(std::size_t count) {
        if (at_ > bytes_.size() || bytes_.size() - at_ < count) {
            return false;
        }
        at_ += count;
        return true;
    }

  private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

}  // namespace miravue::player_service
