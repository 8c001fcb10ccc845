#pragma once
// The two ways the inspection command shows a TorrentFileInfo.

#include <cstddef>
#include <functional>
#include <string>

#include "common/magnet_prefix.h"
#include "torrent/torrent_file_info.h"

namespace miravue::inspect {

// Takes the text in `out` on its way and empties it. The forms below hand it over whenever it
// holds kOutputChunk bytes or more, so that a large torrent's list of files never sits in
// memory whole: each page of a buffer that size would cost a page fault to fill.
using OutputFlush = std::function<void(std::string& out)>;
inline constexpr std::size_t kOutputChunk = std::size_t{64} << 10;

// Append to `out`, flushing chunks on the way; what is left at the end stays in `out`.
// One JSON object on one line, without the line end.
void AppendRecordJson(const std::string& path, const TorrentFileInfo& record, std::string& out,
                      const OutputFlush& flush);
// A block of "Label: value" lines for people, ended by an empty line.
void AppendRecordText(const std::string& path, const TorrentFileInfo& record, std::string& out,
                      const OutputFlush& flush);

}  // namespace miravue::inspect
