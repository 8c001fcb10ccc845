#include "streaming/torrent_messages.h"

#include <cstdio>

namespace miravue::player_service {

std::string DescribeBytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string DiskFullText(std::string_view download_dir) {
    return "Disk full: cannot write to " + std::string(download_dir) + ".";
}

std::string NotEnoughSpaceText(std::int64_t needed, std::int64_t available,
                               std::string_view download_dir) {
    return "Disk full: the file needs " + DescribeBytes(needed) + ", " + DescribeBytes(available) +
           " free in " + std::string(download_dir) + ".";
}

std::string StoreFailedText(std::string_view reason) {
    return "Cannot store the torrent: " + std::string(reason);
}

std::string DownloadFailedText(std::string_view reason) {
    return "The download failed: " + std::string(reason);
}

std::string UnsafeFileNameText(std::string_view path) {
    return "The torrent names a file outside its folder (" + std::string(path) +
           "); it is not stored.";
}

std::string RemovedText() {
    return "The torrent was removed.";
}

std::string NoPeersText(std::chrono::seconds waited) {
    return "No peers found after " + std::to_string(waited.count()) +
           " seconds. Nobody seems to share this torrent right now.";
}

std::string NoMetadataText(int peers, std::chrono::seconds waited) {
    return "Metadata not received: " + std::to_string(peers) +
           " peer(s) did not send the torrent's file list within " +
           std::to_string(waited.count()) + " seconds.";
}

}  // namespace miravue::player_service
