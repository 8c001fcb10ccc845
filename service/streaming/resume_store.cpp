#include "streaming/resume_store.h"

#include <fstream>
#include <iterator>

#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

namespace fs = std::filesystem;

// A resume file holds piece bitmaps and the info dictionary; the largest torrents' stay far
// below this, and a damaged or foreign file larger than it is not worth reading.
constexpr std::uintmax_t kMaxStateFileBytes = 64 << 20;

std::vector<char> ReadWholeFile(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxStateFileBytes) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        return {};
    }
    return data;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<char>& data) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

}  // namespace

bool ResumeStore::Prepare(std::string& error) const {
    std::error_code fs_error;
    fs::create_directories(dir_ / "resume", fs_error);
    if (fs_error) {
        error = "cannot make the folder " + (dir_ / "resume").string() + ": " + fs_error.message();
        return false;
    }
    return true;
}

fs::path ResumeStore::TorrentPath(const std::string& info_hash) const {
    return dir_ / "resume" / (info_hash + ".resume");
}

std::vector<char> ResumeStore::LoadTorrent(const std::string& info_hash) const {
    return ReadWholeFile(TorrentPath(info_hash));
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
    const std::vector<char> text = ReadWholeFile(LastFilePath(info_hash));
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
    return ReadWholeFile(dir_ / "session.state");
}

bool ResumeStore::SaveSession(const std::vector<char>& data) const {
    return WriteFileAtomically(dir_ / "session.state", data);
}

}  // namespace miravue::player_service
