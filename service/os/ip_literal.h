#pragma once
// Whether a text is an IP address written out, as the system's own address parser reads one.

#include <string>
#include <string_view>

namespace miravue::player_service {

bool IsIpv4Literal(std::string_view text);
bool IsIpv6Literal(std::string_view text);

// The 4 or 16 bytes of an address that one of the above accepted (the rest left as they are).
void ParseIpLiteral(std::string_view text, unsigned char* bytes);

// The system's inet_pton on a NUL-free text, into `bytes` when given; each system's file has
// its own.
bool SystemReadsIpLiteral(const std::string& text, bool v6, unsigned char* bytes = nullptr);

}  // namespace miravue::player_service
