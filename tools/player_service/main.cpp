// miravue-player-service: the reference key endpoint and player page that Miravue plays through.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "player_service.h"
#include "process_control.h"

namespace {

using miravue::player_service::kDefaultHost;
using miravue::player_service::kDefaultPort;
using miravue::player_service::PlayerService;
using miravue::player_service::ServeUntilStopRequested;
using miravue::player_service::SetUpProcess;
using miravue::player_service::ShowStartFailure;

constexpr const char* kUsage =
    "usage: miravue-player-service [--port N] [--host ADDRESS] [--log FILE] [--logon]\n"
    "  --port N        port to listen on (default 17380; 0 picks a free one)\n"
    "  --host ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --log FILE      append every request line and its headers to FILE\n"
    "  --logon         started at logon, where no console is read: a failure to start is\n"
    "                  also shown in a message box (on Windows)\n";

struct Options {
    int port = kDefaultPort;
    std::string host = kDefaultHost;
    std::string log_path;
    bool logon = false;
};

bool ParsePort(std::string_view text, int& port) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

// Returns 0 to go on, or the exit code to end with.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "--logon") {
            options.logon = true;
            continue;
        }
        if (arg != "--port" && arg != "--host" && arg != "--log") {
            std::fprintf(stderr, "miravue-player-service: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "miravue-player-service: %s needs a value\n", argv[i]);
            return 2;
        }
        const std::string_view value = argv[++i];
        if (arg == "--port") {
            if (!ParsePort(value, options.port)) {
                std::fprintf(stderr, "miravue-player-service: bad port \"%s\" (0..65535)\n",
                             argv[i]);
                return 2;
            }
        } else if (arg == "--host") {
            options.host = value;
        } else {
            options.log_path = value;
        }
    }
    return 0;
}

// Says why the service cannot start, on stderr and, for a start at logon, where the user sees it.
int StartFailed(const Options& options, const std::string& message) {
    std::fprintf(stderr, "miravue-player-service: %s\n", message.c_str());
    if (options.logon) {
        ShowStartFailure(message);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    SetUpProcess();
    Options options;
    if (const int code = ParseOptions(argc, argv, options); code != 0) {
        return code < 0 ? 0 : code;
    }

    PlayerService service(options.log_path);
    if (!service.log_ok()) {
        return StartFailed(
            options, "cannot open log file " + options.log_path + ": " + std::strerror(errno));
    }
    if (options.port == 0) {
        if (service.BindAnyPort(options.host) < 0) {
            return StartFailed(options, "cannot listen on " + options.host);
        }
    } else {
        std::string error;
        if (!service.Bind(options.host, options.port, error)) {
            return StartFailed(options, error);
        }
    }
    std::printf("miravue-player-service: listening on http://%s:%d/ (key endpoint /key)\n",
                options.host.c_str(), service.port());
    std::fflush(stdout);

    return ServeUntilStopRequested(service) ? 0 : 1;
}
