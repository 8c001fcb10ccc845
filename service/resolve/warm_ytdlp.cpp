#include "resolve/warm_ytdlp.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "resolve/ytdlp_helper_script.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

namespace fs = std::filesystem;

// Importing yt-dlp and compiling its extractors' patterns, on a cold disk of a slow machine.
constexpr std::chrono::seconds kStartTimeout{20};

// Where a one-shot run would find `program`: as named when it holds a "/", else on PATH.
fs::path FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        std::error_code error;
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / program;
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

std::string FirstLine(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line(256, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<size_t>(in.gcount()));
    return line.substr(0, line.find('\n'));
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

}  // namespace

std::string PythonOf(std::string_view first_line) {
    if (!first_line.starts_with("#!")) {
        return {};
    }
    const std::vector<std::string> words = SplitWords(first_line.substr(2), " \t\r");
    size_t at = 0;
    if (!words.empty() && fs::path(words[0]).filename() == "env") {
        // "#!/usr/bin/env python3", "#!/usr/bin/env -S python3 -X utf8"
        for (at = 1; at < words.size() && words[at].starts_with("-"); ++at) {
        }
    }
    if (at >= words.size() || !fs::path(words[at]).filename().string().starts_with("python")) {
        return {};
    }
    return words[at];
}

WarmYtDlp::WarmYtDlp(std::string program) : program_(std::move(program)) {}

WarmYtDlp::~WarmYtDlp() {
    if (warming_.joinable()) {
        warming_.join();
    }
}

void WarmYtDlp::WarmUp() {
    if (warming_.joinable()) {
        return;
    }
    warming_now_ = true;
    warming_ = std::thread([this] {
        std::lock_guard lock(run_mutex_);
        EnsureHelper(kStartTimeout);
        warming_now_ = false;
    });
}

void WarmYtDlp::DropHelper() {
    helper_.reset();
    std::lock_guard lock(pid_mutex_);
    pid_ = 0;
}

int WarmYtDlp::pid() {
    std::lock_guard lock(pid_mutex_);
    return pid_;
}

std::optional<WarmYtDlp::Stamp> WarmYtDlp::CurrentStamp() const {
    Stamp stamp;
    stamp.path = FindProgram(program_);
    std::error_code error;
    if (stamp.path.empty()) {
        return std::nullopt;
    }
    stamp.modified = fs::last_write_time(stamp.path, error);
    if (!error) {
        stamp.size = fs::file_size(stamp.path, error);
    }
    return error ? std::nullopt : std::optional<Stamp>(stamp);
}

bool WarmYtDlp::EnsureHelper(std::chrono::milliseconds timeout) {
    const std::optional<Stamp> stamp = CurrentStamp();
    if (helper_ && stamp && helper_stamp_ == stamp) {
        return true;
    }
    // None yet, it died, or yt-dlp was updated (or removed) under it.
    DropHelper();
    if (!stamp || unusable_stamp_ == stamp) {
        return false;
    }
    const std::string python = PythonOf(FirstLine(stamp->path));
    std::string error;
    std::unique_ptr<LineHelper> helper =
        python.empty()
            ? nullptr
            : LineHelper::Start({python, "-c", kYtDlpHelperScript, stamp->path.string()}, error);
    if (!helper) {
        unusable_stamp_ = stamp;
        return false;
    }
    const std::optional<std::string> line =
        helper->Receive(std::min<std::chrono::milliseconds>(timeout, kStartTimeout), 4096);
    if (!line) {
        return false;  // not ready in time: tried again with the next page
    }
    const nlohmann::json ready = nlohmann::json::parse(*line, nullptr, false);
    if (!ready.is_object() || ready.value("ready", false) != true) {
        unusable_stamp_ = stamp;  // no yt-dlp it could load: one-shot runs from now on
        return false;
    }
    helper_ = std::move(helper);
    helper_stamp_ = stamp;
    std::lock_guard lock(pid_mutex_);
    pid_ = helper_->pid();
    return true;
}

std::optional<SubprocessResult> WarmYtDlp::Run(const std::vector<std::string>& args,
                                               std::chrono::milliseconds timeout, size_t max_out) {
    // A page that comes while yt-dlp is being loaded waits for that (itself bounded by the
    // start limit): loading a second one beside would take longer. One busy with another page
    // is not waited for.
    std::unique_lock lock(run_mutex_, std::defer_lock);
    if (!(warming_now_ ? lock.try_lock_for(timeout) : lock.try_lock())) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!EnsureHelper(timeout) || !helper_->Send(nlohmann::json{{"args", args}}.dump())) {
        DropHelper();
        return std::nullopt;
    }
    SubprocessResult result;
    result.started = true;
    // yt-dlp's JSON, escaped once more inside the reply.
    const std::optional<std::string> line = helper_->Receive(Left(deadline), 2 * max_out + 65536);
    if (!line) {
        DropHelper();  // stuck on that page, or gone: a new one for the next
        if (Left(deadline).count() > 0) {
            return std::nullopt;
        }
        result.timed_out = true;
        return result;
    }
    const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
    if (!reply.is_object() || !reply.contains("exit") || !reply["exit"].is_number_integer() ||
        !reply.contains("out") || !reply["out"].is_string() || !reply.contains("err") ||
        !reply["err"].is_string()) {
        DropHelper();
        return std::nullopt;
    }
    result.exit_code = reply["exit"].get<int>();
    result.out = reply["out"].get<std::string>();
    result.err = reply["err"].get<std::string>();
    if (result.out.size() > max_out) {
        result.too_much = true;
        result.out.resize(max_out);
    }
    return result;
}

}  // namespace miravue::player_service
