#pragma once
// What the engine is given to add a torrent: the magnet link as it was parsed (its info hash,
// name, trackers, peers and web seeds), on top of the torrent's resume data when there is some.

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/socket.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "resolve/magnet_link.h"

namespace miravue::player_service::engine {

struct AddSources {
    std::vector<char> resume;           // the torrent's saved resume data, or empty
    std::vector<std::string> trackers;  // the link's, or the defaults for a link that names none
    std::vector<lt::tcp::endpoint> given_peers;  // the command line's peers
    std::filesystem::path save_path;
};

// Nullopt when the link's info hash is not 40 hex digits.
std::optional<lt::add_torrent_params> AddParamsFor(const MagnetLink& magnet,
                                                   const AddSources& sources);

}  // namespace miravue::player_service::engine
