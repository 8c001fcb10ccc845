/*
 * Parses the service's command line against one table of option rows, which also gives the help
 * text, so each option is described and checked in one place. Each row pairs a name with a setter
 * closure built by Flag, Text, Number, Seconds or written out by hand. ParseOptions finds the row
 * by its exact name, takes the next argument as its value when the row names one, and lets the
 * setter check and store it. Usage walks the same rows in the same order.
 */
#include "setup/options.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "os/ip_literal.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

using Setter = std::function<bool(std::string_view value, Options& options, std::string& error)>;

// One row an option: its name, the name of its value (empty for a flag, which takes none), its
// help line and how its value is taken (false, with `error` set, when the value is no good).
struct OptionSpec {
    std::string_view name;
    // Empty makes the row a flag: ParseOptions then consumes no argument and passes an empty view.
    std::string_view value_name;
    std::string help;
    Setter take;
};

// Keeps an empty or spaced value visible in error messages: an empty one shows as "".
std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The value, always empty for a flag, is ignored, and a flag never fails.
Setter Flag(std::function<void(Options&)> set) {
    return [set = std::move(set)](std::string_view, Options& options, std::string&) {
        set(options);
        return true;
    };
}

Setter Text(std::string_view name, std::function<void(Options&, std::string_view)> set) {
    return
        [name, set = std::move(set)](std::string_view value, Options& options, std::string& error) {
            // An empty argument, such as --host "", is refused with the option's name; any other
            // text is stored as given, unchecked.
            if (value.empty()) {
                error = std::string(name) + " needs a non-empty value";
                return false;
            }
            set(options, value);
            return true;
        };
}

// yt-dlp's BROWSER[+KEYRING][:PROFILE][::CONTAINER]; never a word that yt-dlp would read as
// another option.
Setter BrowserName() {
    return [](std::string_view value, Options& options, std::string& error) {
        // Only the first character is checked: "firefox" passes, "-x" and "" fail; any keyring,
        // profile or container part is left to yt-dlp.
        if (value.empty() || value.front() == '-') {
            error = "--cookies-from-browser needs a browser's name (firefox, chrome, ...)";
            return false;
        }
        options.cookies_from_browser = value;
        return true;
    };
}

// `what` names the value in the error, with its range in brackets.
Setter Number(std::string_view what, std::int64_t low, std::int64_t high,
              std::function<void(Options&, std::int64_t)> set) {
    return [what, low, high, set = std::move(set)](std::string_view value, Options& options,
                                                   std::string& error) {
        // The range goes to ParseWholeNumber, so a value outside it fails the same way as text
        // that is no number, with the same message.
        const auto number = ParseWholeNumber(value, low, high);
        if (!number) {
            error = "bad " + std::string(what) + " " + Quoted(value);
            return false;
        }
        set(options, *number);
        return true;
    };
}

// field returns a reference into Options, so this one helper serves every seconds option; values
// from 1 to 86400 are accepted.
Setter Seconds(std::string_view name, std::function<std::chrono::seconds&(Options&)> field) {
    return [name, field = std::move(field)](std::string_view value, Options& options,
                                            std::string& error) {
        // A day: longer is a mistake, not a wish.
        const auto number = ParseWholeNumber(value, 1, 24 * 3600);
        if (!number) {
            error = "bad time " + Quoted(value) + " for " + std::string(name) +
                    " (seconds, at least 1)";
            return false;
        }
        field(options) = std::chrono::seconds(*number);
        return true;
    };
}

std::string Default(const std::string& value) {
    return " (default " + value + ")";
}

const std::vector<OptionSpec>& Specs() {
    // A default-constructed TorrentOptions supplies the defaults shown in help, so the text
    // follows the struct's initial values; both statics are built once, on first call.
    // --download-cap is stored in bytes: 8 becomes 8 << 30 = 8589934592, and the top of its range,
    // 1 << 20 GiB, is 2^50 bytes, well inside int64.
    static const TorrentOptions torrent;
    static const std::vector<OptionSpec> specs = {
        {"--port", "N",
         "port to listen on" + Default(std::to_string(kDefaultPort) + "; 0 picks a free one"),
         Number("port", 0, 65535,
                [](Options& o, std::int64_t v) { o.port = static_cast<int>(v); })},
        {"--host", "ADDRESS", "address to listen on" + Default(kDefaultHost),
         Text("--host", [](Options& o, std::string_view v) { o.host = v; })},
        {"--log", "FILE", "append every request and the page's playback events to FILE",
         Text("--log", [](Options& o, std::string_view v) { o.log_path = v; })},
        {"--key-file", "FILE",
         "where the login's secret is kept (default: $XDG_RUNTIME_DIR/miravue/key; on Windows "
         "in the user's profile)",
         Text("--key-file", [](Options& o, std::string_view v) { o.key_file = v; })},
        {"--yt-dlp", "PATH", "the yt-dlp that resolves web page links (default: the first on PATH)",
         Text("--yt-dlp", [](Options& o, std::string_view v) { o.yt_dlp = v; })},
        {"--yt-dlp-config", "FILE",
         "a yt-dlp configuration file to use (default: none; yt-dlp's own are not read)",
         Text("--yt-dlp-config", [](Options& o, std::string_view v) { o.yt_dlp_config = v; })},
        {"--cookies-from-browser", "BROWSER",
         "let yt-dlp sign in to sites with the cookies of BROWSER (firefox, chrome, ...; "
         "default: no browser's cookies are read)",
         BrowserName()},
        {"--no-history", "",
         "remember nothing that was played (no history, no resuming), and forget what was",
         Flag([](Options& o) { o.history = false; })},
        {"--no-torrents", "", "show magnet links instead of streaming them",
         Flag([](Options& o) { o.torrents = false; })},
        {"--logon", "",
         "started at logon, where no console is read: a failure to start is also shown in a "
         "message box (Windows)",
         Flag([](Options& o) { o.logon = true; })},
        {"--download-dir", "DIR",
         "where torrents are stored (default $XDG_CACHE_HOME/miravue/torrents)",
         Text("--download-dir",
              [](Options& o, std::string_view v) { o.torrent.download_dir = v; })},
        // Whole GiB: a cap of a few bytes would only ever remove what is playing next.
        {"--download-cap", "GIB",
         "remove the oldest torrents beyond this size" +
             Default(std::to_string(kDefaultDownloadCapGiB)),
         Number("download cap", 1, std::int64_t{1} << 20,
                [](Options& o, std::int64_t v) { o.torrent.download_cap = v << 30; })},
        {"--keep", "", "never remove downloaded torrents",
         Flag([](Options& o) { o.torrent.keep = true; })},
        {"--peer", "HOST:PORT", "a peer added to every torrent (repeatable)",
         [](std::string_view v, Options& o, std::string& e) {
             // Each valid --peer appends, which is what makes it repeatable; an invalid one stops
             // parsing and names the accepted forms.
             const auto peer = ParsePeerAddress(v);
             if (!peer) {
                 e = "bad peer " + Quoted(v) + " (IP:PORT, [IPv6]:PORT or localhost:PORT)";
                 return false;
             }
             o.torrent.peers.push_back(*peer);
             return true;
         }},
        {"--no-dht", "", "find no peers in the DHT (nor by local discovery)",
         Flag([](Options& o) { o.torrent.dht = false; })},
        {"--no-default-trackers", "",
         "announce a magnet link that names no tracker to none (default: a few public ones)",
         Flag([](Options& o) { o.torrent.default_trackers = false; })},
        {"--listen-port", "N", "BitTorrent port (default: one the engine picks)",
         Number("listen port", 0, 65535,
                [](Options& o, std::int64_t v) { o.torrent.listen_port = static_cast<int>(v); })},
        {"--listen-address", "IP", "BitTorrent address" + Default(torrent.listen_address),
         [](std::string_view v, Options& o, std::string& e) {
             // Only an IPv4 or IPv6 literal is accepted; a name such as localhost is refused here,
             // unlike for --peer.
             if (!IsIpv4Literal(v) && !IsIpv6Literal(v)) {
                 e = "bad listen address " + Quoted(v) + " (an IP address)";
                 return false;
             }
             o.torrent.listen_address = v;
             return true;
         }},
        {"--no-peers-after", "S",
         "say \"no peers\" after S seconds without one" +
             Default(std::to_string(torrent.no_peers_after.count())),
         Seconds("--no-peers-after",
                 [](Options& o) -> std::chrono::seconds& { return o.torrent.no_peers_after; })},
        {"--idle-grace", "S",
         "how long a torrent no page shows stays in the swarm" +
             Default(std::to_string(torrent.idle_grace.count())),
         Seconds("--idle-grace",
                 [](Options& o) -> std::chrono::seconds& { return o.torrent.idle_grace; })},
        {"--stream-wait", "S",
         "how long a read waits for its pieces" +
             Default(std::to_string(torrent.stream_wait.count())),
         Seconds("--stream-wait",
                 [](Options& o) -> std::chrono::seconds& { return o.torrent.stream_wait; })},
    };
    return specs;
}

}  // namespace

// Pads the left column to at least 20 characters, and always at least two spaces past the name: "
// --port N" (10) grows to 20, "  --cookies-from-browser BROWSER" (32) to 34. --help is not a row,
// because ParseOptions handles it before the lookup, so its line is written out by hand to the
// same column.
std::string Usage() {
    // The man page is made from this text (help2man): "Usage:" and "Options:" become its
    // sections.
    std::string usage = "Usage: miravue-player-service [OPTION [VALUE]]...\nOptions:\n";
    for (const OptionSpec& spec : Specs()) {
        std::string left = "  " + std::string(spec.name);
        if (!spec.value_name.empty()) {
            left += " " + std::string(spec.value_name);
        }
        left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
        usage += left + spec.help + "\n";
    }
    usage += "  --help            show this text\n";
    usage +=
        "Started by a service manager with a listening socket (socket activation), it serves\n"
        "on that socket and --port and --host are not used.\n";
    return usage;
}

OptionsOutcome ParseOptions(const std::vector<std::string>& argv, Options& options) {
    OptionsOutcome outcome;
    // Starts at 1, past the program's name. Options are applied to `options` as they are read, so
    // after a failure the earlier ones have already been written; a repeated option's last value
    // wins, except for --peer, which adds.
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // Help wins from wherever it stands, but only once reached: "--bogus --help" fails on
        // --bogus, while "--help --bogus" shows help.
        if (arg == "--help" || arg == "-h") {
            outcome.action = OptionsOutcome::Action::kHelp;
            outcome.message = Usage();
            return outcome;
        }
        const auto& specs = Specs();
        // Names match exactly: "--port=8080" is an unknown option.
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return s.name == arg; });
        // kFail is set ahead of every way out below and becomes kRun only after the setter
        // succeeds; with no arguments, the outcome keeps the action it was constructed with.
        outcome.action = OptionsOutcome::Action::kFail;
        if (spec == specs.end()) {
            outcome.message = "unknown option " + arg + "\n" + Usage();
            return outcome;
        }
        std::string_view value;
        if (!spec->value_name.empty()) {
            if (i + 1 >= argv.size()) {
                outcome.message = arg + " needs a value";
                return outcome;
            }
            // The next argument is the value whatever it looks like: "--host --port" sets the host
            // to "--port".
            value = argv[++i];
        }
        // On failure the setter has already written its own message into outcome.message.
        if (!spec->take(value, options, outcome.message)) {
            return outcome;
        }
        outcome.action = OptionsOutcome::Action::kRun;
    }
    return outcome;
}

}  // namespace miravue::player_service
