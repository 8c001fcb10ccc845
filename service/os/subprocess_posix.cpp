#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "os/subprocess.h"
#include "text/ascii.h"

extern char** environ;

namespace miravue::player_service {

namespace {

// How often a helper that closed its output is asked whether it has ended.
constexpr auto kExitPollInterval = std::chrono::milliseconds(10);

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

bool MakePipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// Reads what is there into `sink`, keeping at most `limit` bytes (the first ones, or with
// keep_tail the last ones). False at end of file.
bool Drain(int fd, std::string& sink, size_t limit, bool keep_tail, bool& overflowed) {
    std::array<char, 65536> buffer;
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (count == 0) {
        return false;
    }
    sink.append(buffer.data(), static_cast<size_t>(count));
    if (sink.size() > limit) {
        if (keep_tail) {
            sink.erase(0, sink.size() - limit);
        } else {
            sink.resize(limit);
            overflowed = true;
        }
    }
    return true;
}

// The service's environment without its proxy settings. A helper fetches only through the guard
// the service names on its command line: "no_proxy=localhost,127.0.0.1", common in a desktop's
// environment, would let it reach exactly the internal addresses the guard refuses, and any
// other proxy setting would carry the page's traffic past the guard.
std::vector<char*> HelperEnvironment() {
    std::vector<char*> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name = AsciiLowered(text.substr(0, text.find('=')));
        if (name != "http_proxy" && name != "https_proxy" && name != "all_proxy" &&
            name != "no_proxy" && name != "ftp_proxy") {
            kept.push_back(*entry);
        }
    }
    kept.push_back(nullptr);
    return kept;
}

// Starts argv[0] (looked up on PATH when it holds no "/") in a process group of its own, its
// standard input `in` (/dev/null when none), output and error output the given ends. Empty, with
// `pid` set, when it started; else why not.
std::string Spawn(const std::vector<std::string>& argv, const Fd& in, int out, int err,
                  pid_t& pid) {
    SpawnActions actions;
    if (in.get() >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), in.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), out, STDOUT_FILENO);
    }
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(actions.get(), err, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The service's sockets must not live on in a helper that outlasts a request.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    SpawnAttributes attributes;
    // A group of its own, so that a timeout ends whatever the helper started too. The stop
    // signals the service blocks for its own waiter are unblocked again.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(attributes.get(), &no_signals);
    // The service ignores SIGPIPE; a helper gets the usual behaviour back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> environment = HelperEnvironment();
    const int spawned = argv[0].find('/') == std::string::npos
                            ? posix_spawnp(&pid, args[0], actions.get(), attributes.get(),
                                           args.data(), environment.data())
                            : posix_spawn(&pid, args[0], actions.get(), attributes.get(),
                                          args.data(), environment.data());
    if (spawned != 0) {
        return "cannot run " + argv[0] + ": " + std::strerror(spawned);
    }
    return {};
}

void KillAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const SubprocessLimits& limits) {
    SubprocessResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    Fd out_read, out_write, err_read, err_write;
    if (!MakePipe(out_read, out_write) || !MakePipe(err_read, err_write)) {
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }

    pid_t pid = 0;
    if (const std::string why = Spawn(argv, Fd(), out_write.get(), err_write.get(), pid);
        !why.empty()) {
        result.error = why;
        return result;
    }
    result.started = true;
    out_write.reset();
    err_write.reset();

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        std::array<pollfd, 2> fds{pollfd{out_open ? out_read.get() : -1, POLLIN, 0},
                                  pollfd{err_open ? err_read.get() : -1, POLLIN, 0}};
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        bool ignored = false;
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            out_open = Drain(out_read.get(), result.out, limits.max_stdout, false, result.too_much);
            if (result.too_much) {
                break;
            }
        }
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            err_open = Drain(err_read.get(), result.err, limits.max_stderr, true, ignored);
        }
    }
    // A helper that closed its output may still run: the deadline holds for its exit too.
    int status = 0;
    bool exited = false;
    while (!result.timed_out && !result.too_much) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            exited = done == pid;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(kExitPollInterval);
    }
    if (!exited) {
        KillAndReap(pid);
    }
    result.exit_code = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct LineHelper::Pipes {
    Fd to_helper;
    Fd from_helper;
};

std::unique_ptr<LineHelper> LineHelper::Start(const std::vector<std::string>& argv,
                                              std::string& error) {
    if (argv.empty()) {
        error = "no program given";
        return nullptr;
    }
    Fd in_read, in_write, out_read, out_write;
    if (!MakePipe(in_read, in_write) || !MakePipe(out_read, out_write)) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    pid_t pid = 0;
    error = Spawn(argv, in_read, out_write.get(), -1, pid);
    if (!error.empty()) {
        return nullptr;
    }
    auto pipes = std::make_unique<Pipes>();
    pipes->to_helper = std::move(in_write);
    pipes->from_helper = std::move(out_read);
    return std::unique_ptr<LineHelper>(new LineHelper(pid, std::move(pipes)));
}

LineHelper::LineHelper(int pid, std::unique_ptr<Pipes> pipes)
    : pid_(pid), pipes_(std::move(pipes)) {}

LineHelper::~LineHelper() {
    pipes_.reset();  // a helper reading its input sees the end of it
    KillAndReap(pid_);
}

bool LineHelper::Send(std::string_view line) {
    std::string text(line);
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote =
            write(pipes_->to_helper.get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;  // it has ended
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::optional<std::string> LineHelper::Receive(std::chrono::milliseconds timeout,
                                               size_t max_bytes) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (pending_.size() > max_bytes) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{pipes_->from_helper.get(), POLLIN, 0};
        const int count = poll(&ready, 1, static_cast<int>(left.count()));
        if (count < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (count > 0) {
            bool ignored = false;
            if (!Drain(pipes_->from_helper.get(), pending_, max_bytes + 1, false, ignored)) {
                return std::nullopt;  // it has ended
            }
        }
    }
}

}  // namespace miravue::player_service
