// gtest's own regular expressions are POSIX on Linux but its "simple" dialect on Windows,
// which knows no brackets or counts; these use the standard library's on both.
#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace miravue::player_service {

MATCHER_P(FullyMatches, pattern, "matches the regular expression " + std::string(pattern)) {
    return std::regex_match(std::string(arg), std::regex(pattern));
}

MATCHER_P(ContainsMatch, pattern, "contains a match of " + std::string(pattern)) {
    return std::regex_search(std::string(arg), std::regex(pattern));
}

}  // namespace miravue::player_service
