#pragma once
// Which of a torrent's files the page can play, and which one it starts with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

enum class PlayableKind { kNone, kVideo, kAudio };

// By the name's extension, in any case: the containers GStreamer plays in the page.
PlayableKind PlayableKindOf(std::string_view path);

// The file played last, when there is one and it plays; else a series' first episode; else the
// largest video file, else the largest audio file; nullopt when there is none of these.
std::optional<int> ChooseFileToPlay(const std::vector<TorrentFile>& files,
                                    std::optional<int> played_last = std::nullopt);

// The MIME type the page's <video> is told, by extension; "application/octet-stream" for others.
std::string MediaTypeOf(std::string_view path);

}  // namespace miravue::player_service
