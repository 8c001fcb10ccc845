#pragma once
// A film's chapters, read by the service from the file's container: for an address the page
// plays (fetched in ranges from its server) and for a torrent's file. Answered as JSON:
// {"chapters": [{"start": seconds, "title": text}, ...]}, with "error" when the file's
// chapter data was refused or could not be read.

#include <optional>
#include <vector>

#include "http/route_handler.h"
#include "streaming/container_chapters.h"
#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// GET /chapters?media=<address>: the chapters of a direct media address the page plays.
void AnswerLinkedChapters(ServiceParts& parts, const httplib::Request& request,
                          httplib::Response& response, const PathParams& params);

// Reads of a torrent's file for the chapter readers, counted in `reads` and bounded.
ReadAt TorrentFileReadAt(TorrentFileReader& reader, int& reads);

void SendChapters(httplib::Response& response, const std::optional<std::vector<Chapter>>& chapters);

}  // namespace miravue::player_service
