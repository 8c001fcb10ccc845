/*
 * Decodes a subtitle file's bytes to UTF-8, converts them to WebVTT and answers with it. Otherwise
 * it answers 422, naming whether decoding or conversion failed.
 */
#include "http/webvtt_answer.h"

#include <optional>
#include <string>

#include "http/text_answer.h"
#include "subtitles/subtitle_encoding.h"

namespace miravue::player_service {

void SendWebVtt(httplib::Response& response, std::string_view bytes, SubtitleFormat format) {
    const auto decoded = DecodeSubtitleBytes(bytes);
    std::string error;
    // Conversion runs only after decoding works, so a null result with `decoded` set carries the
    // converter's error.
    const auto vtt = decoded ? ToWebVtt(decoded->utf8, format, error) : std::nullopt;
    if (!vtt) {
        SendText(response, 422,
                 "The subtitle file cannot be shown: " +
                     (decoded ? error : std::string("its text is in no encoding we can read")) +
                     ".");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(*vtt, "text/vtt; charset=utf-8");
}

}  // namespace miravue::player_service
