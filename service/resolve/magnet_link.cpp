/*
 * Reads magnet links and bare info hashes into a MagnetLink, turning a base32 hash into 40
 * lower-case hex digits. ParseMagnet first tries the whole trimmed text as a bare hash, then
 * requires the magnet scheme, undoes "&amp;" escapes and walks the '&'-separated parameters up to
 * kMaxMagnetParameters. It keeps the first BitTorrent v1 hash and the last name, and collects
 * trackers, peers and web seeds without repeats.
 */
#include "resolve/magnet_link.h"

#include <algorithm>
#include <cstdint>

#include "common/hex.h"
#include "common/magnet_prefix.h"
#include "text/ascii.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

namespace {

constexpr std::string_view kScheme = "magnet:?";
constexpr std::string_view kBtih = "urn:btih:";

// The base32 alphabet: A to Z are 0 to 25 and 2 to 7 are 26 to 31, lower-case letters read as
// upper case; any other character gives -1.
int Base32Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a';
    }
    if (c >= '2' && c <= '7') {
        return c - '2' + 26;
    }
    return -1;
}

void AddOnce(std::vector<std::string>& list, std::string value) {
    // Empty values are dropped and a value already in the list is skipped, so the list keeps the
    // order in which values were first seen.
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(std::move(value));
    }
}

// Pages show links with their "&" written "&amp;"; a link copied from a page's source keeps it.
std::string UnescapeAmpersands(std::string_view query) {
    std::string out;
    out.reserve(query.size());
    for (size_t i = 0; i < query.size(); ++i) {
        out += query[i];
        // Only the '&' is copied and the four letters "amp;" after it are skipped, in any case:
        // a=1&amp;b=2 becomes a=1&b=2.
        if (query[i] == '&' && StartsWithNoCase(query.substr(i + 1), "amp;")) {
            i += 4;
        }
    }
    return out;
}

// A name's spaces come as "+" in most links, as in a form's query.
std::string DecodeName(std::string_view value) {
    std::string text(value);
    // '+' turns into a space before percent decoding, so a plus written %2B still comes out as
    // '+'.
    std::replace(text.begin(), text.end(), '+', ' ');
    return PercentDecode(text);
}

}  // namespace

std::string InfoHashHex(std::string_view hash) {
    // A 40-character hex hash is only lower-cased; any length other than 32 is then no hash at
    // all.
    if (hash.size() == 40 && std::all_of(hash.begin(), hash.end(), IsHexDigit)) {
        return AsciiLowered(hash);
    }
    if (hash.size() != 32) {
        return {};
    }
    // 32 base32 letters are 160 bits, five to a letter.
    std::string hex;
    // Each letter adds five bits and whole hex digits are taken from the top four at a time: for a
    // first letter 'B' (1) count reaches 5, one digit '0' comes from 1 >> 1, and one bit waits; 32
    // letters give exactly 40 digits.
    std::uint64_t bits = 0;
    int count = 0;
    for (const char c : hash) {
        const int value = Base32Value(c);
        if (value < 0) {
            return {};
        }
        bits = (bits << 5) | static_cast<std::uint64_t>(value);
        count += 5;
        while (count >= 4) {
            count -= 4;
            hex += HexDigit(static_cast<unsigned>(bits >> count));
        }
    }
    return hex;
}

std::string MagnetOfHash(std::string_view info_hash) {
    return kMagnetPrefix + std::string(info_hash);
}

MagnetParse ParseMagnet(std::string_view text) {
    MagnetParse result;
    text = TrimAscii(text);
    // A bare hash is accepted before the scheme check, so 40 hex digits alone play without
    // "magnet:?".
    if (const std::string bare = InfoHashHex(text); !bare.empty()) {
        result.ok = true;
        result.link.info_hash = bare;
        return result;
    }
    if (!StartsWithNoCase(text, kScheme)) {
        result.error = "not a magnet link";
        return result;
    }
    const std::string query = UnescapeAmpersands(text.substr(kScheme.size()));
    std::string_view rest = query;
    bool other_hash = false;
    // Items without '=' count toward the limit too, so items past the 256th are never read, even
    // when they hold the hash.
    for (size_t count = 0; !rest.empty() && count < kMaxMagnetParameters; ++count) {
        const size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string key = AsciiLowered(item.substr(0, equals));
        const std::string_view value = item.substr(equals + 1);
        // Keys such as "xt.1" count as exact topics; a topic that is not urn:btih only sets
        // other_hash, which picks the error message when no btih topic is found.
        if (key == "xt" || key.starts_with("xt.")) {
            const std::string topic = PercentDecode(value);
            if (!StartsWithNoCase(topic, kBtih)) {
                other_hash = true;
                continue;
            }
            const std::string hex = InfoHashHex(std::string_view(topic).substr(kBtih.size()));
            // A malformed btih hash fails the whole link, even when a valid one came earlier.
            if (hex.empty()) {
                result.error = "the info hash is neither 40 hex digits nor 32 base32 letters";
                return result;
            }
            if (result.link.info_hash.empty()) {
                result.link.info_hash = hex;
            }
        } else if (key == "dn") {
            result.link.name = DecodeName(value);
        } else if (key == "tr" || key.starts_with("tr.")) {
            AddOnce(result.link.trackers, PercentDecode(value));
        } else if (key == "x.pe") {
            AddOnce(result.link.peers, PercentDecode(value));
        } else if (key == "ws") {
            AddOnce(result.link.web_seeds, PercentDecode(value));
        }
    }
    if (result.link.info_hash.empty()) {
        result.error = other_hash ? "the magnet link has no BitTorrent v1 info hash (urn:btih)"
                                  : "the magnet link has no info hash (xt=urn:btih:...)";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace miravue::player_service
