#include "streaming/libtorrent_add_params.h"

#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_flags.hpp>

#include <algorithm>

#include "streaming/libtorrent_basics.h"
#include "streaming/torrent_options.h"

namespace miravue::player_service::engine {

namespace {

void AddOnce(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

// The saved state of this very torrent, or a torrent known only by its hash.
std::optional<lt::add_torrent_params> StartingPoint(const std::string& info_hash,
                                                    const std::vector<char>& resume) {
    if (!resume.empty()) {
        lt::error_code error;
        lt::add_torrent_params saved = lt::read_resume_data(resume, error);
        if (!error && Hex(saved.info_hashes.v1) == info_hash) {
            return saved;
        }
    }
    const std::optional<lt::sha1_hash> hash = HashOfHex(info_hash);
    if (!hash) {
        return std::nullopt;
    }
    lt::add_torrent_params params;
    params.info_hashes.v1 = *hash;
    return params;
}

// What the link adds to the torrent's own: trackers and web seeds it does not have yet, the
// peers it names by address, and its name until the metadata brings the torrent's own.
void AddWhatTheLinkKnows(lt::add_torrent_params& params, const MagnetLink& magnet,
                         const std::vector<std::string>& trackers) {
    for (const std::string& tracker : trackers) {
        AddOnce(params.trackers, tracker);
    }
    for (const std::string& seed : magnet.web_seeds) {
        AddOnce(params.url_seeds, seed);
    }
    for (const std::string& peer : magnet.peers) {
        const std::optional<PeerAddress> address = ParsePeerAddress(peer);
        lt::error_code error;
        const auto ip = address ? lt::make_address(address->ip, error) : lt::address();
        if (address && !error) {
            params.peers.emplace_back(ip, static_cast<std::uint16_t>(address->port));
        }
    }
    if (params.name.empty() && !magnet.name.empty()) {
        params.name = magnet.name;
    }
}

}  // namespace

std::optional<lt::add_torrent_params> AddParamsFor(const MagnetLink& magnet,
                                                   const AddSources& sources) {
    std::optional<lt::add_torrent_params> params = StartingPoint(magnet.info_hash, sources.resume);
    if (!params) {
        return std::nullopt;
    }
    params->save_path = sources.save_path.string();
    params->peers = sources.given_peers;
    AddWhatTheLinkKnows(*params, magnet, sources.trackers);
    // Nothing is fetched before we pick the file that plays. Were the engine to start on every
    // file and then be told to drop some, it would move their half-written data into its part
    // file, which fails on the bytes not there yet.
    params->flags |= lt::torrent_flags::default_dont_download;
    return params;
}

}  // namespace miravue::player_service::engine
