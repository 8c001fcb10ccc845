#pragma once
// yt-dlp kept running, with its extractors loaded, so that a page link is read in a fraction of
// the second a new yt-dlp needs to start. It runs the same yt-dlp that a one-shot run would (the
// one named, or the first on PATH), in that program's own Python; it is started again when it
// dies or when that file changes. A yt-dlp that is no Python program (a single executable
// build) cannot be kept: the caller then runs it once per page, as before.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/subprocess.h"

namespace miravue::player_service {

// The Python of a program whose first line is `first_line` ("#!/usr/bin/python3",
// "#!/usr/bin/env python3"), or empty when it is no Python program.
std::string PythonOf(std::string_view first_line);

class WarmYtDlp {
  public:
    // `program` as the settings name it ("yt-dlp" is looked up on PATH).
    explicit WarmYtDlp(std::string program);
    ~WarmYtDlp();
    WarmYtDlp(const WarmYtDlp&) = delete;
    WarmYtDlp& operator=(const WarmYtDlp&) = delete;

    // Loads yt-dlp now, in the background, so that the first page link finds it ready.
    void WarmUp();

    // yt-dlp run with `args` (its own arguments, not its name) as a one-shot run would be, its
    // output bounded by `max_out` as a one-shot run's;
    // nullopt when the warm one cannot take it (busy with another page, not a Python program,
    // or it died on it): the caller runs a one-shot yt-dlp instead.
    std::optional<SubprocessResult> Run(const std::vector<std::string>& args,
                                        std::chrono::milliseconds timeout, size_t max_out);

    // The running helper's process, for the benchmarks' memory figure; 0 when none runs.
    int pid();

  private:
    struct Stamp {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> CurrentStamp() const;
    // With run_mutex_ held: a helper ready for the file as it is now, or none.
    bool EnsureHelper(std::chrono::milliseconds timeout);
    void DropHelper();

    const std::string program_;
    std::timed_mutex run_mutex_;  // one request at a time
    std::atomic<bool> warming_now_{false};
    std::unique_ptr<LineHelper> helper_;
    std::optional<Stamp> helper_stamp_;
    std::optional<Stamp> unusable_stamp_;  // that file cannot be kept warm: not tried again
    std::mutex pid_mutex_;
    int pid_ = 0;
    std::thread warming_;
};

}  // namespace miravue::player_service
