// miravue-player-service: the reference key endpoint and player page that Miravue plays through.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/capability.h"
#include "http/player_service.h"
#include "os/decoder_check.h"
#include "os/private_file.h"
#include "os/secret_location.h"
#include "os/socket_activation.h"
#include "os/start_failure_notice.h"
#include "os/stop_signals.h"
#include "setup/engines_default.h"
#include "setup/options.h"

namespace {

namespace ps = miravue::player_service;

// Says why the service cannot start: on stderr, and for a start at logon where the user sees it.
int StartFailed(const ps::Options& options, const std::string& message) {
    std::fprintf(stderr, "miravue-player-service: %s\n", message.c_str());
    if (options.logon) {
        ps::ShowStartFailureNotice(message);
    }
    return 1;
}

// The login's secret and where the history goes, as the options say; nullopt when the secret
// cannot be had (`error` says why). Forgets the history when it is not to be kept.
std::optional<ps::ServiceSettings> SettingsFrom(const ps::Options& options, std::string& error) {
    // The service's own folders, made wider by an older version or by hand, become the user's
    // alone again; a folder the user named is theirs to set.
    if (options.key_file.empty()) {
        ps::NarrowOwnFolder(ps::DefaultSecretPath().parent_path());
    }
    const std::filesystem::path history = ps::DefaultHistoryPath();
    ps::NarrowOwnFolder(history.parent_path());
    const auto capability = ps::LoadOrCreateCapability(
        options.key_file.empty() ? ps::DefaultSecretPath()
                                 : std::filesystem::path(options.key_file),
        error);
    if (!capability) {
        return std::nullopt;
    }
    if (!options.history) {
        ps::ForgetHistory(history);
    }
    return ps::ServiceSettings{
        options.log_path, capability->secret(), {}, options.history ? history : ""};
}

// The socket a service manager passed, or the one the options name: 0 once bound, else the
// process's exit status.
int Listen(const ps::Options& options, const ps::PassedSocket& passed, ps::PlayerService& service) {
    std::string error;
    if (passed.fd >= 0) {
        if (!service.Adopt(passed.fd, error)) {
            std::fprintf(stderr, "miravue-player-service: %s\n", error.c_str());
            return 1;
        }
    } else if (options.port == 0) {
        if (service.BindAnyPort(options.host) < 0) {
            return StartFailed(options, "cannot listen on " + options.host);
        }
    } else if (!service.Bind(options.host, options.port, error)) {
        return StartFailed(options, error);
    }
    return 0;
}

// The exit status when the options leave nothing to serve (help asked for, or refused).
std::optional<int> ReadOptions(int argc, char** argv, ps::Options& options) {
    const ps::OptionsOutcome outcome =
        ps::ParseOptions(std::vector<std::string>(argv, argv + argc), options);
    if (outcome.action == ps::OptionsOutcome::Action::kHelp) {
        std::fputs(outcome.message.c_str(), stdout);
        return 0;
    }
    if (outcome.action == ps::OptionsOutcome::Action::kFail) {
        std::fprintf(stderr, "miravue-player-service: %s\n", outcome.message.c_str());
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    ps::Options options;
    if (const std::optional<int> done = ReadOptions(argc, argv, options)) {
        return *done;
    }

    // Before anything is written. The torrent engine makes its download files and folders with
    // modes of its own that no setting of it changes; under this mask they are the user's
    // alone too. The service writes nothing meant for others (no socket file, no shared
    // folder), and its helpers (yt-dlp's cache) are as private for it.
    ps::KeepNewFilesPrivate();

    // Read before any thread starts: it edits the environment.
    const ps::PassedSocket passed = ps::TakePassedSocket();
    if (!passed.error.empty()) {
        std::fprintf(stderr, "miravue-player-service: %s\n", passed.error.c_str());
        return 1;
    }

    // Before any thread starts (the engines start some): each leaves the stop request to it.
    ps::StopSignals stop_signals;

    std::string key_error;
    std::optional<ps::ServiceSettings> settings = SettingsFrom(options, key_error);
    if (!settings) {
        return StartFailed(options, key_error);
    }
    ps::Engines engines = ps::MakeDefaultEngines(options);
    ps::StopPoint("engines started");
    ps::PlayerService service(std::move(*settings), std::move(engines));
    // Ends before the service does, once a stop under way has returned from it.
    const ps::StopSignals::Delivery stop_delivery =
        stop_signals.DeliverTo([&service] { service.Stop(); });
    if (!service.log_ok()) {
        return StartFailed(
            options, "cannot open log file " + options.log_path + ": " + std::strerror(errno));
    }
    if (const int failed = Listen(options, passed, service); failed != 0) {
        return failed;
    }
    ps::StopPoint("bound");
    std::printf("miravue-player-service: listening on http://%s:%d/ (key endpoint /key)\n",
                service.host().c_str(), service.port());
    std::fflush(stdout);

    // Reading the decoder registry can take a while on a first run; the key endpoint must
    // answer at once all the same. Joined before the service it tells goes.
    const std::jthread decoder_check([&service] {
        const std::string missing = ps::DescribeMissingDecoders(ps::FindMissingDecoders());
        if (!missing.empty()) {
            std::fprintf(stderr, "miravue-player-service: %s\n", missing.c_str());
            service.SetNotices({missing});
        }
    });

    return service.Run() ? 0 : 1;
}
