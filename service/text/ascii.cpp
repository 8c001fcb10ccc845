/*
 * Locale-free ASCII helpers that classify whitespace, lower letters, compare prefixes, trim and
 * split; bytes outside A-Z are never changed, so UTF-8 text passes through intact.
 */
#include "text/ascii.h"

#include <algorithm>

namespace miravue::player_service {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = AsciiLower(c);
    }
    return lowered;
}

bool StartsWithNoCase(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < lower_prefix.size(); ++i) {
        if (AsciiLower(text[i]) != lower_prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string_view TrimAscii(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string> SplitWords(std::string_view text, std::string_view separators) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        // find_first_of gives npos when no separator is left; min turns that into the text's end
        // so the last run is still taken.
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        // Two separators in a row give an empty run, which is skipped: ",a,,b" split on "," gives
        // {"a", "b"}.
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

}  // namespace miravue::player_service
