#include "setup/options.h"

#include <charconv>
#include <functional>
#include <string_view>

namespace miravue::player_service {

namespace {

struct OptionSpec {
    std::string_view name;
    std::string_view value_name;  // empty for a flag, which takes no value
    std::string_view help;
    // Takes the value into options; false with `error` set when the value is no good.
    std::function<bool(std::string_view value, Options& options, std::string& error)> take;
};

bool TakePort(std::string_view text, Options& options, std::string& error) {
    int value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        error = "bad port \"" + std::string(text) + "\" (0..65535)";
        return false;
    }
    options.port = value;
    return true;
}

bool TakeNonEmpty(std::string_view name, std::string_view text, std::string& into,
                  std::string& error) {
    if (text.empty()) {
        error = std::string(name) + " needs a non-empty value";
        return false;
    }
    into = text;
    return true;
}

const std::vector<OptionSpec>& Specs() {
    static const std::vector<OptionSpec> specs = {
        {"--port", "N", "port to listen on (default 17380; 0 picks a free one)", TakePort},
        {"--host", "ADDRESS", "address to listen on (default 127.0.0.1)",
         [](std::string_view v, Options& o, std::string& e) {
             return TakeNonEmpty("--host", v, o.host, e);
         }},
        {"--log", "FILE", "append every request and the page's playback events to FILE",
         [](std::string_view v, Options& o, std::string& e) {
             return TakeNonEmpty("--log", v, o.log_path, e);
         }},
        {"--yt-dlp", "PATH", "the yt-dlp that resolves web page links (default: the first on PATH)",
         [](std::string_view v, Options& o, std::string& e) {
             return TakeNonEmpty("--yt-dlp", v, o.yt_dlp, e);
         }},
        {"--no-torrents", "", "show magnet links instead of streaming them",
         [](std::string_view, Options& o, std::string&) {
             o.torrents = false;
             return true;
         }},
        {"--logon", "",
         "started at logon, where no console is read: a failure to start is also shown in a "
         "message box (Windows)",
         [](std::string_view, Options& o, std::string&) {
             o.logon = true;
             return true;
         }},
    };
    static const std::vector<OptionSpec> with_torrents = [] {
        std::vector<OptionSpec> all = specs;
        for (const TorrentOptionSpec& torrent : TorrentOptionSpecs()) {
            all.push_back({torrent.name, torrent.value_name, torrent.help,
                           [name = torrent.name](std::string_view v, Options& o, std::string& e) {
                               return SetTorrentOption(name, v, o.torrent, e);
                           }});
        }
        return all;
    }();
    return with_torrents;
}

}  // namespace

std::string Usage() {
    std::string usage = "usage: miravue-player-service [OPTION [VALUE]]...\n";
    for (const OptionSpec& spec : Specs()) {
        std::string left = "  " + std::string(spec.name);
        if (!spec.value_name.empty()) {
            left += " " + std::string(spec.value_name);
        }
        left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
        usage += left + std::string(spec.help) + "\n";
    }
    usage +=
        "Started by a service manager with a listening socket (socket activation), it serves\n"
        "on that socket and --port and --host are not used.\n";
    return usage;
}

OptionsOutcome ParseOptions(const std::vector<std::string>& argv, Options& options) {
    OptionsOutcome outcome;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            outcome.action = OptionsOutcome::Action::kHelp;
            outcome.message = Usage();
            return outcome;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : Specs()) {
            if (candidate.name == arg) {
                spec = &candidate;
            }
        }
        outcome.action = OptionsOutcome::Action::kFail;
        if (spec == nullptr) {
            outcome.message = "unknown option " + arg + "\n" + Usage();
            return outcome;
        }
        if (spec->value_name.empty()) {
            spec->take({}, options, outcome.message);
            outcome.action = OptionsOutcome::Action::kRun;
            continue;
        }
        if (i + 1 >= argv.size()) {
            outcome.message = arg + " needs a value";
            return outcome;
        }
        if (!spec->take(argv[++i], options, outcome.message)) {
            return outcome;
        }
        outcome.action = OptionsOutcome::Action::kRun;
    }
    return outcome;
}

}  // namespace miravue::player_service
