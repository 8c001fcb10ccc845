#pragma once
// Where the engine's state outlives the service: each torrent's resume data (so a torrent played
// again picks up its pieces on disk) and the session's DHT nodes, under the state folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace miravue::player_service {

class ResumeStore {
  public:
    explicit ResumeStore(std::filesystem::path state_dir) : dir_(std::move(state_dir)) {}

    // Makes the folders; false, with `error` set, when they cannot be made.
    bool Prepare(std::string& error) const;

    // Empty when there is none or it cannot be read: a torrent then starts from its magnet.
    std::vector<char> LoadTorrent(const std::string& info_hash) const;
    // Written beside and renamed over, so that a crash mid-write never leaves half a file.
    bool SaveTorrent(const std::string& info_hash, const std::vector<char>& data) const;
    void RemoveTorrent(const std::string& info_hash) const;

    // The file of the torrent that played last, so that a series goes on where it was left.
    std::optional<int> LoadLastFile(const std::string& info_hash) const;
    bool SaveLastFile(const std::string& info_hash, int file_index) const;

    std::vector<char> LoadSession() const;
    bool SaveSession(const std::vector<char>& data) const;

    std::filesystem::path TorrentPath(const std::string& info_hash) const;

  private:
    std::filesystem::path LastFilePath(const std::string& info_hash) const;

    std::filesystem::path dir_;
};

}  // namespace miravue::player_service
