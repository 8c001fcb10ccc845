#pragma once
// The subtitles of a torrent's file for the page's <track>s: which there are, and each one as
// WebVTT, decoded and converted here so that the page needs nothing but the browser.

#include <httplib.h>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// GET /torrent/<hash>/subtitles/<file>: the file's subtitle tracks, as JSON.
// GET /torrent/<hash>/subtitle/<file>.vtt: one subtitle file as WebVTT.
void AddSubtitleRoutes(httplib::Server& server, TorrentStreamer& streamer);

// GET /subtitles?media=<media address>: the subtitle files beside a copied media address, as
// the same JSON; GET /subtitle.vtt?media=<media address>&n=<place in that list>: one of them
// as WebVTT.
void AddLinkedSubtitleRoutes(httplib::Server& server);

}  // namespace miravue::player_service
