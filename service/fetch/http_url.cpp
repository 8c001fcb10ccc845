/*
 * Parses an absolute http or https URL by slicing a string_view step by step. The scheme sets the
 * default port, and the authority ends at the first "/", "?" or "#". User information is cut off,
 * then host and optional port are split, with a bracketed IPv6 literal kept whole. The rest
 * becomes the target, with its fragment dropped and only control, space and non-ASCII bytes
 * percent-escaped.
 */
#include "fetch/http_url.h"

#include <charconv>

#include "common/hex.h"
#include "text/ascii.h"

namespace miravue::player_service {

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    HttpUrl parsed;
    // The scheme matches in any case but is stored lower case.
    if (StartsWithNoCase(url, "http://")) {
        parsed.scheme = "http";
        parsed.port = 80;
        url.remove_prefix(7);
    } else if (StartsWithNoCase(url, "https://")) {
        parsed.scheme = "https";
        parsed.port = 443;
        url.remove_prefix(8);
    } else {
        return std::nullopt;
    }
    const size_t authority_end = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, authority_end);
    std::string_view rest =
        authority_end == std::string_view::npos ? std::string_view() : url.substr(authority_end);
    // rfind takes the last "@", so "u:p@x@host" leaves "host".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view port_text;
    if (authority.starts_with("[")) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets stay in host, and the literal is not lowered, unlike names.
        parsed.host = std::string(authority.substr(0, close + 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port_text = after.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        parsed.host = AsciiLowered(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
        }
    }
    if (parsed.host.empty() || parsed.host.find_first_of(" \t\r\n\\") != std::string::npos) {
        return std::nullopt;
    }
    // An empty port text, as in "host:", keeps the scheme's default.
    if (!port_text.empty()) {
        int port = 0;
        const auto [end, error] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        // from_chars stops at the first non-digit; the end check refuses "80x", and the range
        // check refuses 0 and 70000.
        if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
            port > 65535) {
            return std::nullopt;
        }
        parsed.port = port;
    }
    rest = rest.substr(0, rest.find('#'));
    if (!rest.starts_with("/")) {
        parsed.target = "/";
    }
    // Only what cannot stand in a request line is escaped: anything else, "+" and "%" above
    // all, goes out as given, since signed links are signed over their exact bytes.
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        // e.g. a space becomes "%20", and byte 0xC3 becomes "%C3".
        if (byte <= 0x20 || byte >= 0x7F) {
            parsed.target += '%';
            AppendHexByte(parsed.target, byte, HexCase::kUpper);
        } else {
            parsed.target += c;
        }
    }
    return parsed;
}

}  // namespace miravue::player_service
