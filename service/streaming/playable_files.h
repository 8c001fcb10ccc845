#pragma once
// What each of a torrent's files is to the page: whether it plays, as video or audio, and the
// media type its <video> is told. Which file plays first is the series' choice (series.h).

#include <string>
#include <string_view>

namespace miravue::player_service {

enum class PlayableKind { kNone, kVideo, kAudio };

// By the name's extension, in any case: the containers GStreamer plays in the page.
PlayableKind PlayableKindOf(std::string_view path);

// The MIME type the page's <video> is told, by extension; "application/octet-stream" for others.
std::string MediaTypeOf(std::string_view path);

}  // namespace miravue::player_service
