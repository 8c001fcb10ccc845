#pragma once
// Reading what `yt-dlp -J` says about a page and picking the format the player page can play.

#include <string_view>

#include "resolve/page_resolver.h"

namespace miravue::player_service {

// The longest JSON document read; a page's description runs to a few hundred KiB at most.
constexpr size_t kMaxResolverJson = 16 * 1024 * 1024;

// Picks, from yt-dlp's JSON description of one page, the best format the page plays:
// a progressive MP4 or WebM (or another file a <video> plays) with picture and sound, at most
// 1080 lines high when there is a choice; else an HLS stream; else a file with picture only or
// sound only. Not ok, with the reason, for bad JSON, a list of videos, or no playable format.
Resolution ChooseFormat(std::string_view ytdlp_json);

}  // namespace miravue::player_service
