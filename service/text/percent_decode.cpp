/*
 * Decodes percent escapes and finds a raw parameter value in a request target; the value comes
 * back still encoded, so finding it never trips over an escaped "&" or "=".
 */
#include "text/percent_decode.h"

#include "common/hex.h"

namespace miravue::player_service {

std::string PercentDecode(std::string_view encoded) {
    std::string bytes;
    bytes.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        // `i + 2 < size` makes sure two characters follow the "%", so a trailing "%4" is copied as
        // it is; a negative HexValue marks a character that is no hex digit.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(encoded[i]);
    }
    return bytes;
}

std::string_view QueryParameter(std::string_view target, std::string_view name) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return {};
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const size_t eq = item.find('=');
        // Items without "=" are skipped and names match exactly, case included: in
        // "/play?url=a%20b&x=1", "url" gives "a%20b".
        if (eq != std::string_view::npos && item.substr(0, eq) == name) {
            // The result is a view into `target` and lives only as long as it; "url=" gives the
            // same empty text as a missing parameter.
            return item.substr(eq + 1);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return {};
}

}  // namespace miravue::player_service
