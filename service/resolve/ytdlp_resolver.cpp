#include "resolve/ytdlp_resolver.h"

#include <algorithm>
#include <vector>

#include "os/subprocess.h"
#include "resolve/format_choice.h"
#include "resolve/ytdlp_failure.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// Asking for the version only starts the interpreter; more than this means something is off.
constexpr std::chrono::milliseconds kVersionTimeout{10000};
// Per connection of yt-dlp's own, well inside the overall timeout.
constexpr const char* kSocketTimeoutSeconds = "10";

}  // namespace

YtDlpResolver::YtDlpResolver(YtDlpSettings settings)
    : settings_(std::move(settings)), warm_(settings_.program) {
    warm_.WarmUp();
}

Resolution YtDlpResolver::Resolve(const std::string& page_url) {
    return Run(page_url, "", settings_.timeout);
}

Resolution YtDlpResolver::ResolveEmbedded(const std::string& player_url, const std::string& referer,
                                          std::chrono::milliseconds time_left) {
    return Run(player_url, referer, std::min(settings_.timeout, time_left));
}

Resolution YtDlpResolver::Run(const std::string& page_url, const std::string& referer,
                              std::chrono::milliseconds timeout) {
    {
        std::lock_guard lock(running_mutex_);
        if (running_ >= kMaxConcurrentResolutions) {
            Resolution busy;
            busy.busy = true;
            busy.error = "the player is already reading " +
                         std::to_string(kMaxConcurrentResolutions) +
                         " web pages; try again when one has started playing";
            return busy;
        }
        ++running_;
    }
    struct Release {
        YtDlpResolver& resolver;
        ~Release() {
            std::lock_guard lock(resolver.running_mutex_);
            --resolver.running_;
        }
    } release{*this};
    // "--" ends the options: an address that starts with a dash stays an address.
    std::vector<std::string> argv = {settings_.program,    "-J",
                                     "--no-playlist",      "--no-warnings",
                                     "--no-progress",      "--socket-timeout",
                                     kSocketTimeoutSeconds};
    if (settings_.config_file.empty()) {
        argv.push_back("--ignore-config");
    } else {
        argv.insert(argv.end(), {"--ignore-config", "--config-locations", settings_.config_file});
    }
    if (!settings_.cookies_from_browser.empty()) {
        argv.insert(argv.end(), {"--cookies-from-browser", settings_.cookies_from_browser});
    }
    if (!referer.empty()) {
        argv.insert(argv.end(), {"--referer", referer});
    }
    argv.insert(argv.end(), {"--", page_url});
    std::optional<SubprocessResult> warm = warm_.Run(
        std::vector<std::string>(argv.begin() + 1, argv.end()), timeout, kMaxResolverJson);
    SubprocessLimits limits;
    limits.timeout = timeout;
    limits.max_stdout = kMaxResolverJson;
    const SubprocessResult run = warm ? std::move(*warm) : RunSubprocess(argv, limits);
    Resolution resolution;
    if (!run.started) {
        resolution.error = "yt-dlp could not be run (" + run.error +
                           "); install it (Debian: apt install yt-dlp) or name it with --yt-dlp";
        return resolution;
    }
    if (run.timed_out) {
        resolution.error = "yt-dlp did not finish reading the page within " +
                           std::to_string((timeout.count() + 999) / 1000) + " s";
        return resolution;
    }
    if (run.too_much) {
        resolution.error = "yt-dlp described the page at more length than this player reads";
        return resolution;
    }
    if (run.exit_code != 0) {
        const YtDlpFailure failure = ExplainYtDlpFailure(run.err);
        if (failure.line.empty()) {
            resolution.error =
                "yt-dlp could not read the page (exit code " + std::to_string(run.exit_code) + ")";
        } else {
            resolution.error = failure.reason;
            if (failure.reason != failure.line) {
                resolution.details = "yt-dlp said: " + failure.line;
            }
        }
        return resolution;
    }
    return ChooseFormat(run.out);
}

std::string YtDlpResolver::Describe() {
    std::call_once(version_once_, [this] {
        SubprocessLimits limits;
        limits.timeout = kVersionTimeout;
        limits.max_stdout = 256;
        const SubprocessResult run = RunSubprocess({settings_.program, "--version"}, limits);
        const std::string_view version = TrimAscii(run.out);
        version_ = run.exit_code == 0 && !version.empty() ? "yt-dlp " + std::string(version)
                                                          : "yt-dlp (version unknown)";
    });
    return version_;
}

std::unique_ptr<PageResolver> MakeYtDlpResolver(YtDlpSettings settings) {
    return std::make_unique<YtDlpResolver>(std::move(settings));
}

}  // namespace miravue::player_service
