#pragma once
// Running a helper program with an argument vector (never a shell), bounded in time and output.

#include <chrono>
#include <string>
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

}  // namespace miravue::player_service
