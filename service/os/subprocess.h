#pragma once
// Running a helper program with an argument vector (never a shell), bounded in time and output.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

struct SubprocessLimits {
    std::chrono::milliseconds timeout{30000};
    size_t max_stdout = 16 * 1024 * 1024;
    size_t max_stderr = 64 * 1024;  // the tail is kept: that is where a program says why
};

struct SubprocessResult {
    bool started = false;    // false: the program could not be run at all (see error)
    bool timed_out = false;  // killed at the deadline
    bool too_much = false;   // killed for writing more than max_stdout
    int exit_code = -1;      // when it exited on its own; -1 when killed by a signal
    std::string out;
    std::string err;    // the last max_stderr bytes of its error output
    std::string error;  // why it could not be started
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the given arguments, standard
// input empty, and collects its output. The program and whatever it starts are killed at the
// deadline. Returns only once the program has ended.
SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const SubprocessLimits& limits);

// A helper program that stays: each request goes to its standard input as a line, each answer
// comes back as a line of its standard output; its error output is dropped. Ended (with
// whatever it started) when the object goes.
class LineHelper {
  public:
    // Null, with `error` set, when it cannot be run.
    static std::unique_ptr<LineHelper> Start(const std::vector<std::string>& argv,
                                             std::string& error);
    ~LineHelper();
    LineHelper(const LineHelper&) = delete;
    LineHelper& operator=(const LineHelper&) = delete;

    // False when it has ended.
    bool Send(std::string_view line);
    // The next line, without its newline; nullopt when none came in time, the helper ended, or
    // the line runs past `max_bytes`.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout, size_t max_bytes);
    int pid() const { return pid_; }

  private:
    struct Pipes;
    LineHelper(int pid, std::unique_ptr<Pipes> pipes);

    int pid_;
    std::unique_ptr<Pipes> pipes_;
    std::string pending_;  // read past the last line answered
};

}  // namespace miravue::player_service
