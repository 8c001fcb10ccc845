/*
 * Holds the torrent download folder to a byte cap. It sizes each subfolder named by an info hash
 * by walking its files, and sums them. It then removes folders in order of oldest last write
 * first, skipping those in use, until the sum fits.
 */
#include "streaming/download_cap.h"

#include <algorithm>
#include <system_error>

namespace miravue::player_service {

namespace {

std::int64_t FolderSize(const std::filesystem::path& folder) {
    // An error ends the walk or skips a file, so a folder that cannot be read whole is
    // undercounted.
    std::int64_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error)) {
            const auto size = it->file_size(size_error);
            if (!size_error) {
                total += static_cast<std::int64_t>(size);
            }
        }
    }
    return total;
}

struct Download {
    std::filesystem::path folder;
    std::string hash;
    std::filesystem::file_time_type changed;
    std::int64_t size = 0;
};

}  // namespace

bool IsInfoHashName(const std::string& name) {
    // Upper-case hex is refused: a name with 'A' to 'F' is never taken as a download.
    return name.size() == 40 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::vector<std::string> TrimDownloads(const std::filesystem::path& download_dir, std::int64_t cap,
                                       const std::set<std::string>& in_use) {
    std::vector<Download> downloads;
    std::int64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(download_dir, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code entry_error;
        if (!IsInfoHashName(name) || !entry.is_directory(entry_error)) {
            continue;
        }
        // When last_write_time fails, it gives the minimum time point, which sorts that folder
        // first for removal.
        Download download{entry.path(), name, entry.last_write_time(entry_error),
                          FolderSize(entry.path())};
        total += download.size;
        downloads.push_back(std::move(download));
    }
    std::sort(downloads.begin(), downloads.end(),
              [](const Download& a, const Download& b) { return a.changed < b.changed; });
    std::vector<std::string> removed;
    for (const Download& download : downloads) {
        // In-use folders stay in `total`. For example, with a 10 GB cap and 12 GB in use, every
        // other folder is removed and the total still exceeds the cap.
        if (total <= cap) {
            break;
        }
        if (in_use.count(download.hash) != 0) {
            continue;
        }
        std::error_code remove_error;
        std::filesystem::remove_all(download.folder, remove_error);
        // A folder that could not be removed still counts toward `total` and is not reported.
        if (!remove_error) {
            total -= download.size;
            removed.push_back(download.hash);
        }
    }
    return removed;
}

}  // namespace miravue::player_service
