#pragma once
// Text in a legacy code page, read as the system reads it: on Linux ICU's detector picks the
// code page from the bytes; on Windows they are read in the user's ANSI code page.

#include <optional>
#include <string_view>

#include "subtitles/decoded_text.h"

namespace miravue::player_service {

// Nullopt when no code page reads the bytes.
std::optional<DecodedText> DecodeLegacyText(std::string_view bytes);

}  // namespace miravue::player_service
