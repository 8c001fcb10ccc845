#pragma once
// A subtitle file answered as WebVTT, decoded and converted here so that the page needs nothing
// but the browser.

#include <httplib.h>

#include <string_view>

#include "subtitles/subtitle_text.h"

namespace miravue::player_service {

// The file's text as WebVTT, or 422 and why it cannot be shown.
void SendWebVtt(httplib::Response& response, std::string_view bytes, SubtitleFormat format);

}  // namespace miravue::player_service
