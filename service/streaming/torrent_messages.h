#pragma once
// What the torrent page tells a viewer when a torrent cannot play, in one place so that the
// same trouble always reads the same.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace miravue::player_service {

std::string DiskFullText(std::string_view download_dir);
std::string NotEnoughSpaceText(std::int64_t needed, std::int64_t available,
                               std::string_view download_dir);
std::string StoreFailedText(std::string_view reason);
std::string DownloadFailedText(std::string_view reason);
std::string UnsafeFileNameText(std::string_view path);
std::string RemovedText();
std::string NoPeersText(std::chrono::seconds waited);
std::string NoMetadataText(int peers, std::chrono::seconds waited);

// "12.3 MiB": sizes in the messages above.
std::string DescribeBytes(std::int64_t bytes);

}  // namespace miravue::player_service
