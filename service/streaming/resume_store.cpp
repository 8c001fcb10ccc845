#include "streaming/resume_store.h"

#include "os/private_file.h"
#include "storage/whole_file.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

namespace fs = std::filesystem;

// A resume file holds piece bitmaps and the info dictionary; the largest torrents' stay far
// below this, and a damaged or foreign file larger than it is not worth reading.
constexpr std::uintmax_t kMaxStateFileBytes = 64 << 20;

}  // namespace

bool ResumeStore::Prepare(std::string& error) const {
    return MakePrivateFolders(dir_ / "resume", error);
}

fs::path ResumeStore::TorrentPath(const std::string& info_hash) const {
    return dir_ / "resume" / (info_hash + ".resume");
}

std::vector<char> ResumeStore::LoadTorrent(const std::string& info_hash) const {
    return ReadWholeFile(TorrentPath(info_hash), kMaxStateFileBytes);
}

bool ResumeStore::SaveTorrent(const std::string& info_hash, const std::vector<char>& data) const {
    return WriteFileAtomically(TorrentPath(info_hash), data);
}

void ResumeStore::RemoveTorrent(const std::string& info_hash) const {
    std::error_code ignored;
    fs::remove(TorrentPath(info_hash), ignored);
    fs::remove(LastFilePath(info_hash), ignored);
}

fs::path ResumeStore::LastFilePath(const std::string& info_hash) const {
    return dir_ / "resume" / (info_hash + ".last-file");
}

std::optional<int> ResumeStore::LoadLastFile(const std::string& info_hash) const {
    const std::vector<char> text = ReadWholeFile(LastFilePath(info_hash), kMaxStateFileBytes);
    const auto index = ParseWholeNumber(std::string_view(text.data(), text.size()), 0, 1 << 20);
    if (!index) {
        return std::nullopt;  // none, or not ours: the torrent starts as a new one would
    }
    return static_cast<int>(*index);
}

bool ResumeStore::SaveLastFile(const std::string& info_hash, int file_index) const {
    const std::string text = std::to_string(file_index);
    return WriteFileAtomically(LastFilePath(info_hash),
                               std::vector<char>(text.begin(), text.end()));
}

std::vector<char> ResumeStore::LoadSession() const {
    return ReadWholeFile(dir_ / "session.state", kMaxStateFileBytes);
}

bool ResumeStore::SaveSession(const std::vector<char>& data) const {
    return WriteFileAtomically(dir_ / "session.state", data);
}

}  // namespace miravue::player_service
