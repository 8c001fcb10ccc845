#include "os/ip_literal.h"

namespace miravue::player_service {

// inet_pton wants a NUL-ended text; a NUL inside the view must not cut it short.
bool IsIpv4Literal(std::string_view text) {
    return text.find('\0') == std::string_view::npos &&
           SystemReadsIpLiteral(std::string(text), false);
}

void ParseIpLiteral(std::string_view text, unsigned char* bytes) {
    if (text.find('\0') == std::string_view::npos) {
        const std::string copy(text);
        if (!SystemReadsIpLiteral(copy, false, bytes)) {
            SystemReadsIpLiteral(copy, true, bytes);
        }
    }
}

bool IsIpv6Literal(std::string_view text) {
    return text.find('\0') == std::string_view::npos &&
           SystemReadsIpLiteral(std::string(text), true);
}

}  // namespace miravue::player_service
