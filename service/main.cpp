// miravue-player-service: the reference key endpoint and player page that Miravue plays through.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http/capability.h"
#include "http/player_service.h"
#include "os/decoder_check.h"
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

}  // namespace

int main(int argc, char** argv) {
    ps::Options options;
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

    // Read before any thread starts: it edits the environment.
    const ps::PassedSocket passed = ps::TakePassedSocket();
    if (!passed.error.empty()) {
        std::fprintf(stderr, "miravue-player-service: %s\n", passed.error.c_str());
        return 1;
    }

    std::string key_error;
    const auto capability = ps::LoadOrCreateCapability(
        options.key_file.empty() ? ps::DefaultSecretPath()
                                 : std::filesystem::path(options.key_file),
        key_error);
    if (!capability) {
        return StartFailed(options, key_error);
    }
    const std::filesystem::path history = ps::DefaultHistoryPath();
    if (!options.history) {
        ps::ForgetHistory(history);
    }
    ps::PlayerService service(
        ps::ServiceSettings{
            options.log_path, capability->secret(), {}, options.history ? history : ""},
        ps::MakeDefaultEngines(options));
    ps::StopOnRequest([&service] { service.Stop(); });
    if (!service.log_ok()) {
        return StartFailed(
            options, "cannot open log file " + options.log_path + ": " + std::strerror(errno));
    }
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
    std::printf("miravue-player-service: listening on http://%s:%d/ (key endpoint /key)\n",
                service.host().c_str(), service.port());
    std::fflush(stdout);

    // Reading the decoder registry can take a while on a first run; the key endpoint must
    // answer at once all the same.
    std::thread([&service] {
        const std::string missing = ps::DescribeMissingDecoders(ps::FindMissingDecoders());
        if (!missing.empty()) {
            std::fprintf(stderr, "miravue-player-service: %s\n", missing.c_str());
            service.SetNotices({missing});
        }
    }).detach();

    return service.Run() ? 0 : 1;
}
