#pragma once
// The two ways the inspection command shows a TorrentFileInfo.

#include <string>

#include "torrent/magnet_prefix.h"
#include "torrent/torrent_file_info.h"

namespace miravue::inspect {

// Append to `out`: a large torrent's output is built in one buffer, written at once.
// One JSON object on one line, without the line end.
void AppendRecordJson(const std::string& path, const TorrentFileInfo& record, std::string& out);
// A block of "Label: value" lines for people, ended by an empty line.
void AppendRecordText(const std::string& path, const TorrentFileInfo& record, std::string& out);

}  // namespace miravue::inspect
