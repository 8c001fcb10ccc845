#include <signal.h>

#include <thread>

#include "process_control.h"

namespace miravue::player_service {

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

// Blocked before any thread starts, so that only the waiter below ever takes them and the
// server stops cleanly instead of dying in the middle of an answer.
void SetUpProcess() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool ServeUntilStopRequested(PlayerService& service) {
    std::thread([&service] {
        const sigset_t signals = StopSignals();
        int signal_number = 0;
        sigwait(&signals, &signal_number);
        service.Stop();
    }).detach();
    return service.Run();
}

// A session's services on Linux are started by the user's service manager, whose journal keeps
// what went to stderr; there is no desktop message to add.
void ShowStartFailure(const std::string&) {}

}  // namespace miravue::player_service
