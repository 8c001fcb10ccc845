/*
 * Runs yt-dlp for one page through a per-request session of the forwarding guard and turns the
 * outcome into a Resolution. Each public entry builds a Page and calls Run, which opens the guard
 * session, admits at most kMaxConcurrentResolutions runs at once and hands on to RunThrough.
 * RunThrough tries the warm process, falls back to a fresh subprocess, and maps failures to the
 * viewer's words before ChooseFormat reads the JSON. Concurrent runs share the guard, the warm
 * process and the running_ count guarded by running_mutex_.
 */
#include "resolve/ytdlp_resolver.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/i18n/translate.h"
#include "fetch/http_url.h"
#include "os/subprocess.h"
#include "resolve/format_choice.h"
#include "resolve/ytdlp_failure.h"
#include "text/ascii.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// Asking for the version only starts the interpreter; more than this means something is off.
constexpr std::chrono::milliseconds kVersionTimeout{10000};
// Per connection of yt-dlp's own, well inside the overall timeout.
constexpr const char* kSocketTimeoutSeconds = "10";

}  // namespace

// Members start in declaration order: proxy_error_ exists before ForwardProxy::Start writes into
// it, and warm_ reads settings_.program rather than the moved-from parameter. WarmUp is called
// here, at construction, not on the first page.
YtDlpResolver::YtDlpResolver(YtDlpSettings settings)
    : settings_(std::move(settings)),
      proxy_(ForwardProxy::Start(proxy_error_, settings_.proxy_seams)),
      warm_(settings_.program) {
    warm_.WarmUp();
}

Resolution YtDlpResolver::Resolve(const std::string& page_url) {
    return ResolveOnUsersHost(page_url, PinnedHost());
}

Resolution YtDlpResolver::ResolveOnUsersHost(const std::string& page_url,
                                             const PinnedHost& users_host) {
    // Cookies go along only when a browser was configured, and the configured timeout applies in
    // full.
    return Run(Page{page_url, "", users_host, !settings_.cookies_from_browser.empty()},
               settings_.timeout);
}

Resolution YtDlpResolver::ResolveEmbedded(const std::string& player_url, const std::string& referer,
                                          std::chrono::milliseconds time_left,
                                          const PinnedHost& users_host) {
    // An embedded player never gets cookies, and it gets the smaller of the configured timeout and
    // the caller's time left: with 30 s configured and 12 s left, 12 s.
    return Run(Page{player_url, referer, users_host, false},
               std::min(settings_.timeout, time_left));
}

std::vector<std::string> YtDlpResolver::Arguments(const Page& page,
                                                  const std::string& proxy_url) const {
    // "--" ends the options: an address that starts with a dash stays an address.
    std::vector<std::string> argv = {settings_.program,
                                     "-J",
                                     "--no-playlist",
                                     "--no-warnings",
                                     "--no-progress",
                                     "--socket-timeout",
                                     kSocketTimeoutSeconds,
                                     "--proxy",
                                     proxy_url};
    // --ignore-config is passed in both cases, so yt-dlp reads no configuration of its own, only a
    // file named here.
    if (settings_.config_file.empty()) {
        argv.push_back("--ignore-config");
    } else {
        argv.insert(argv.end(), {"--ignore-config", "--config-locations", settings_.config_file});
    }
    if (page.with_cookies) {
        argv.insert(argv.end(), {"--cookies-from-browser", settings_.cookies_from_browser});
    }
    if (!page.referer.empty()) {
        argv.insert(argv.end(), {"--referer", page.referer});
    }
    argv.insert(argv.end(), {"--", page.url});
    return argv;
}

Resolution YtDlpResolver::Run(const Page& page, std::chrono::milliseconds timeout) {
    Resolution resolution;
    // yt-dlp fetches only through the guard; without one it does not run.
    std::optional<ForwardProxy::Session> session;
    if (proxy_) {
        const std::optional<HttpUrl> url = ParseHttpUrl(page.url);
        // The cookie host given to the guard is the page's own host, and only when cookies go
        // along and the address parses; otherwise it is empty.
        session.emplace(proxy_->Open(
            ProxyRules{page.users_host, page.with_cookies && url ? url->host : std::string()}));
    }
    // A missing guard and a failed session both end here, before any yt-dlp runs.
    if (!session || !session->ok()) {
        resolution.error =
            proxy_error_.empty()
                ? std::string(N_("the player could not set up the guard that web pages are read "
                                 "through"))
                : Fill(N_("the player could not set up the guard that web pages are read through "
                          "({0})"),
                       {proxy_error_});
        return resolution;
    }
    {
        std::lock_guard lock(running_mutex_);
        // The check and the increment sit under one lock, so two callers cannot both take the last
        // slot; with a limit of 2, a third concurrent call gets busy at once.
        if (running_ >= kMaxConcurrentResolutions) {
            resolution.busy = true;
            resolution.error = Fill(N_("the player is already reading {0} web pages; try again "
                                       "when one has started playing"),
                                    {std::to_string(kMaxConcurrentResolutions)});
            return resolution;
        }
        ++running_;
    }
    // The decrement is in a destructor, so every return from RunThrough, and an exception too,
    // gives the slot back.
    struct Release {
        YtDlpResolver& resolver;
        ~Release() {
            std::lock_guard lock(resolver.running_mutex_);
            --resolver.running_;
        }
    } release{*this};
    return RunThrough(page, *session, timeout);
}

Resolution YtDlpResolver::RunThrough(const Page& page, ForwardProxy::Session& session,
                                     std::chrono::milliseconds timeout) {
    const std::vector<std::string> argv = Arguments(page, session.ProxyUrl());
    // The warm process takes the arguments without argv[0], the program. An empty optional means
    // it did not answer, and the same request then runs as a fresh subprocess with the same
    // timeout and output cap.
    std::optional<SubprocessResult> warm = warm_.Run(
        std::vector<std::string>(argv.begin() + 1, argv.end()), timeout, kMaxResolverJson);
    SubprocessLimits limits;
    limits.timeout = timeout;
    limits.max_stdout = kMaxResolverJson;
    const SubprocessResult run = warm ? std::move(*warm) : RunSubprocess(argv, limits);
    Resolution resolution;
    if (!run.started) {
        resolution.error = Fill(N_("yt-dlp could not be run ({0}); install it (Debian: apt install "
                                   "yt-dlp) or name it with --yt-dlp"),
                                {run.error});
        return resolution;
    }
    const std::vector<ProxyRefusal> refusals = session.Refusals();
    // Refusals are checked before the timeout and the exit code: when yt-dlp failed or ran out of
    // time after the guard refused something, the first refusal is the reason. A run that
    // succeeded despite refusals goes on to ChooseFormat.
    if ((run.timed_out || run.exit_code != 0) && !refusals.empty()) {
        const YtDlpFailure failure = ExplainRefusal(refusals.front(), run.err);
        resolution.error = failure.reason;
        resolution.details =
            failure.line.empty() ? "" : Fill(N_("yt-dlp said: {0}"), {failure.line});
        return resolution;
    }
    if (run.timed_out) {
        // Rounded up to whole seconds: 30000 ms shows 30, 1500 ms shows 2.
        resolution.error = Fill(N_("yt-dlp did not finish reading the page within {0} s"),
                                {std::to_string((timeout.count() + 999) / 1000)});
        return resolution;
    }
    if (run.too_much) {
        resolution.error = N_("yt-dlp described the page at more length than this player reads");
        return resolution;
    }
    if (run.exit_code != 0) {
        const YtDlpFailure failure = ExplainYtDlpFailure(run.err);
        // An empty line means yt-dlp gave nothing to show, so the exit code is shown instead.
        // Details are added only when a known kind supplied the reason; otherwise the reason
        // already is yt-dlp's line.
        if (failure.line.empty()) {
            resolution.error = Fill(N_("yt-dlp could not read the page (exit code {0})"),
                                    {std::to_string(run.exit_code)});
        } else {
            resolution.error = failure.reason;
            if (failure.reason != failure.line) {
                resolution.details = Fill(N_("yt-dlp said: {0}"), {failure.line});
            }
        }
        return resolution;
    }
    return ChooseFormat(run.out);
}

std::string YtDlpResolver::Describe() {
    // The version is asked once per resolver, from the program directly rather than the warm
    // process, with its output capped at 256 bytes; concurrent callers wait for the first. A
    // failed or empty answer is cached too, as "version unknown".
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
