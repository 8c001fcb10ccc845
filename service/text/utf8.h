#pragma once
// UTF-8 written and checked by hand: the service's text comes from files and the network, and
// neither promises well-formed bytes.

#include <string>
#include <string_view>

namespace miravue::player_service {

void AppendUtf8(std::string& out, char32_t code_point);

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace miravue::player_service
