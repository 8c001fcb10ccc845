#pragma once
// Whether a text is an IP address written out, as the system's own address parser reads one.

#include <string>
#include <string_view>

namespace miravue::player_service {

bool IsIpv4Literal(std::string_view text);
bool IsIpv6Literal(std::string_view text);

// The system's inet_pton on a NUL-free text; each system's file has its own.
bool SystemReadsIpLiteral(const std::string& text, bool v6);

}  // namespace miravue::player_service
