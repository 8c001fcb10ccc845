#pragma once
// The page resolver backed by yt-dlp, run as a helper program for each page.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "resolve/page_resolver.h"

namespace miravue::player_service {

struct YtDlpSettings {
    // "yt-dlp" takes the first one on PATH, so a user's newer copy wins over the packaged one.
    std::string program = "yt-dlp";
    // Generous: some sites take seconds to answer each of the few requests a page needs.
    std::chrono::milliseconds timeout{30000};
};

class YtDlpResolver : public PageResolver {
  public:
    explicit YtDlpResolver(YtDlpSettings settings);

    Resolution Resolve(const std::string& page_url) override;
    std::string Describe() override;

  private:
    YtDlpSettings settings_;
    std::once_flag version_once_;
    std::string version_;
};

std::unique_ptr<PageResolver> MakeYtDlpResolver(YtDlpSettings settings);

}  // namespace miravue::player_service
