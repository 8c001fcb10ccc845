#pragma once
// The page resolver backed by yt-dlp: kept running when it can be (warm_ytdlp), else run as a
// helper program for each page.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "fetch/forward_proxy.h"
#include "os/subprocess.h"
#include "resolve/page_resolver.h"
#include "resolve/warm_ytdlp.h"

namespace miravue::player_service {

struct YtDlpSettings {
    // "yt-dlp" takes the first one on PATH, so a user's newer copy wins over the packaged one.
    std::string program = "yt-dlp";
    // Generous: some sites take seconds to answer each of the few requests a page needs.
    std::chrono::milliseconds timeout{30000};
    // The user's own yt-dlp configuration, read only when named: a configuration found on its
    // own could send the service's requests anywhere, or run anything.
    std::string config_file;
    // "firefox", "chrome:Profile 1"...: the browser whose cookies yt-dlp signs in with, for
    // the viewer who chose that; empty: none are read.
    std::string cookies_from_browser;
    // Where the guard that yt-dlp fetches through resolves names and dials the addresses it
    // checked: the system's, unless a test stands in.
    ForwardProxy::Seams proxy_seams;
};

// Each yt-dlp is a Python process of some 50 MB for up to the timeout: more at once than a
// viewer asks for is someone else's doing.
constexpr int kMaxConcurrentResolutions = 2;

class YtDlpResolver : public PageResolver {
  public:
    explicit YtDlpResolver(YtDlpSettings settings);

    Resolution Resolve(const std::string& page_url) override;
    Resolution ResolveOnUsersHost(const std::string& page_url,
                                  const PinnedHost& users_host) override;
    Resolution ResolveEmbedded(const std::string& player_url, const std::string& referer,
                               std::chrono::milliseconds time_left,
                               const PinnedHost& users_host) override;
    std::string Describe() override;

  private:
    // One page, read by yt-dlp through the guard. The user's cookies go along only for a page
    // the user copied, never for a player that page embeds, and then only to that page's site.
    struct Page {
        std::string url;
        std::string referer;
        PinnedHost users_host;
        bool with_cookies = false;
    };
    Resolution Run(const Page& page, std::chrono::milliseconds timeout);
    Resolution RunThrough(const Page& page, ForwardProxy::Session& session,
                          std::chrono::milliseconds timeout);
    std::vector<std::string> Arguments(const Page& page, const std::string& proxy_url) const;

    YtDlpSettings settings_;
    std::string proxy_error_;              // why there is no guard, when there is none
    std::unique_ptr<ForwardProxy> proxy_;  // before warm_: yt-dlp runs end before it goes
    WarmYtDlp warm_;
    std::mutex running_mutex_;
    int running_ = 0;
    std::once_flag version_once_;
    std::string version_;
};

std::unique_ptr<PageResolver> MakeYtDlpResolver(YtDlpSettings settings);

}  // namespace miravue::player_service
