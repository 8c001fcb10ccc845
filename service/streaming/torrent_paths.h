#pragma once
// Where a torrent's files may land on disk.

#include <string>

namespace miravue::player_service {

// The engine already cleans names as it stores them; this second look makes sure no file of a
// torrent can ever land outside the torrent's own folder, whatever the engine does: a relative
// path with no root, no "." and no ".." part.
bool StaysInsideItsFolder(const std::string& relative);

}  // namespace miravue::player_service
