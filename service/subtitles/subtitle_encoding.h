#pragma once
// A subtitle file's bytes as UTF-8, whatever they were written in: UTF-8 with or without its
// byte order mark, UTF-16 either way round, or a legacy code page that the system's detector
// names (GBK, Big5, Windows-1251, Windows-1252 and the others it knows).

#include <optional>
#include <string_view>

#include "subtitles/decoded_text.h"

namespace miravue::player_service {

// Nullopt when the bytes are no text in any encoding it can tell.
std::optional<DecodedText> DecodeSubtitleBytes(std::string_view bytes);

}  // namespace miravue::player_service
