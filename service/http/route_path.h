#pragma once
// A route's path as the route table writes it: '/'-separated segments, each literal or one
// placeholder with an optional literal suffix ("{index}.vtt"). Matched segment by segment over
// the request's decoded path, with no regular expression: any web page writes that path.
//   {hash}   40 lower-case hex digits (a torrent's info hash)
//   {index}  1 to 6 decimal digits (a file's place in its torrent)
//   {number} decimal digits
//   {token}  lower-case hex digits
//   {name}   letters, digits, '.', '_' and '-'

#include <array>
#include <cstddef>
#include <string_view>

namespace miravue::player_service {

// What a path's placeholders matched, in order; views into the matched path.
class PathParams {
  public:
    static constexpr size_t kMax = 2;

    size_t size() const { return count_; }
    std::string_view operator[](size_t i) const { return i < count_ ? values_[i] : ""; }
    bool Add(std::string_view value);

  private:
    std::array<std::string_view, kMax> values_{};
    size_t count_ = 0;
};

// Whether `path` is one of `pattern`'s; `params` then holds what its placeholders matched.
bool MatchRoutePath(std::string_view pattern, std::string_view path, PathParams& params);

// The number a {index} or {number} placeholder matched; -1 when it does not fit an int.
int PathIndex(std::string_view digits);

}  // namespace miravue::player_service
