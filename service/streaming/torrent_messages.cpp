/*
 * Turns each torrent problem into one sentence for the viewer: every function fills a fixed
 * message, marked with N_, by putting its arguments into the numbered placeholders through Fill.
 * Sizes go through DescribeBytes first, so every message shows them in one form.
 */
#include "streaming/torrent_messages.h"

#include <cstdio>

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

std::string DescribeBytes(std::int64_t bytes) {
    char text[32];
    // Divides by 1 << 20 (1048576), so the value is in MiB with one decimal: 1572864 bytes prints
    // "1.5". The 32-byte buffer holds any int64 shown this way.
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
    return Fill(N_("{0} MiB"), {text});
}

std::string DiskFullText(std::string_view download_dir) {
    return Fill(N_("Disk full: cannot write to {0}."), {download_dir});
}

std::string NotEnoughSpaceText(std::int64_t needed, std::int64_t available,
                               std::string_view download_dir) {
    return Fill(N_("Disk full: the file needs {0}, {1} free in {2}."),
                {DescribeBytes(needed), DescribeBytes(available), download_dir});
}

std::string StoreFailedText(std::string_view reason) {
    return Fill(N_("Cannot store the torrent: {0}"), {reason});
}

std::string DownloadFailedText(std::string_view reason) {
    return Fill(N_("The download failed: {0}"), {reason});
}

std::string UnsafeFileNameText(std::string_view path) {
    return Fill(N_("The torrent names a file outside its folder ({0}); it is not stored."), {path});
}

// The message has no placeholder, so it is returned without going through Fill.
std::string RemovedText() {
    return N_("The torrent was removed.");
}

std::string NoPeersText(std::chrono::seconds waited) {
    return Fill(N_("No peers found after {0} seconds. Nobody seems to share this torrent right "
                   "now."),
                {std::to_string(waited.count())});
}

std::string NoMetadataText(int peers, std::chrono::seconds waited) {
    return Fill(N_("Metadata not received: {0} peer(s) did not send the torrent's file list "
                   "within {1} seconds."),
                {std::to_string(peers), std::to_string(waited.count())});
}

}  // namespace miravue::player_service
