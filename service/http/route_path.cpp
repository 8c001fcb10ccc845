/*
 * Matches a request's path against a route's pattern without regular expressions. MatchRoutePath
 * strips the leading '/' from both and takes one segment at a time from each with NextSegment.
 * MatchSegment compares literals exactly. For a placeholder it strips the literal suffix and
 * checks the value with Fits, then records it in PathParams. The match succeeds only when both run
 * out of segments together. PathIndex turns a matched number into an int.
 */
#include "http/route_path.h"

#include <algorithm>
#include <charconv>

namespace miravue::player_service {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLowerHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

bool IsNameChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
           c == '-';
}

// Empty text is refused, so a placeholder never matches an empty segment.
bool AllOf(std::string_view text, bool (*accepted)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), accepted);
}

// Whether `value` is what the placeholder named `kind` stands for.
bool Fits(std::string_view kind, std::string_view value) {
    if (kind == "hash") {
        // "hash" needs exactly 40 of 0-9a-f; upper-case hex is refused.
        return value.size() == 40 && AllOf(value, IsLowerHex);
    }
    if (kind == "index") {
        return value.size() <= 6 && AllOf(value, IsDigit);
    }
    if (kind == "number") {
        return AllOf(value, IsDigit);
    }
    if (kind == "token") {
        return AllOf(value, IsLowerHex);
    }
    // A kind not named above fits nothing, so a pattern with an unknown placeholder matches no
    // path.
    return kind == "name" && AllOf(value, IsNameChar);
}

// The text up to the next '/', taken off the front of `rest`.
std::string_view NextSegment(std::string_view& rest) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // "a/b" yields "a" and leaves "b". "a" yields "a" and leaves "". "a/" yields "a" and leaves
    // "", which is one more empty segment.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    return segment;
}

bool MatchSegment(std::string_view pattern, std::string_view segment, PathParams& params) {
    if (!pattern.starts_with('{')) {
        return pattern == segment;
    }
    const size_t close = pattern.find('}');
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view kind = pattern.substr(1, close - 1);
    const std::string_view suffix = pattern.substr(close + 1);
    // For pattern "{token}.vtt" and segment "ab12.vtt", kind is "token" and value is "ab12". The
    // segment ".vtt" leaves an empty value, which Fits refuses.
    if (segment.size() < suffix.size() || !segment.ends_with(suffix)) {
        return false;
    }
    const std::string_view value = segment.substr(0, segment.size() - suffix.size());
    // Add fails on a third placeholder, as kMax is 2, and the whole match then fails.
    return Fits(kind, value) && params.Add(value);
}

}  // namespace

bool PathParams::Add(std::string_view value) {
    // count_ never exceeds kMax, so values_ is never written past its end.
    if (count_ == kMax) {
        return false;
    }
    values_[count_++] = value;
    return true;
}

bool MatchRoutePath(std::string_view pattern, std::string_view path, PathParams& params) {
    // FindRoute reuses one PathParams across routes. The reset keeps values from a failed pattern
    // out of a later match.
    params = PathParams();
    if (!pattern.starts_with('/') || !path.starts_with('/')) {
        return false;
    }
    pattern.remove_prefix(1);
    path.remove_prefix(1);
    // An empty rest after a final '/' is one more (empty) segment, never the end.
    bool pattern_done = false;
    bool path_done = false;
    while (!pattern_done && !path_done) {
        // Done is judged before NextSegment consumes the rest. Take "relay/{token}" against
        // "relay/x/": on the second segment the pattern is done but the path is not, so the loop
        // stops and the result is false.
        pattern_done = pattern.find('/') == std::string_view::npos;
        path_done = path.find('/') == std::string_view::npos;
        if (!MatchSegment(NextSegment(pattern), NextSegment(path), params)) {
            return false;
        }
    }
    return pattern_done && path_done;
}

int PathIndex(std::string_view digits) {
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An empty text, trailing non-digits or a value past INT_MAX (from_chars then reports
    // result_out_of_range) all give -1.
    return error == std::errc() && end == digits.data() + digits.size() ? value : -1;
}

}  // namespace miravue::player_service
