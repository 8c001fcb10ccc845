#pragma once
// One resource a page may load as media, under a capability of its own: a relayed stream, a
// torrent's file or a subtitle file.

#include <string>

namespace miravue::player_service {

struct MediaResource {
    enum class Kind { kRelay, kTorrentFile, kTorrentSubtitle, kLinkedSubtitle };
    Kind kind = Kind::kRelay;
    std::string key;  // the relay's token, the torrent's info hash or the copied media address
    int index = -1;   // the file's place in its torrent, or the subtitle's beside the media

    bool operator==(const MediaResource&) const = default;
};

}  // namespace miravue::player_service
