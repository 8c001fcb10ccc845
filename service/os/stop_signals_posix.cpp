#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    // Blocked in every thread started after this, so the server stops between answers
    // instead of dying in the middle of one.
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A page resolver's pipe closing early must not end the service.
    signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this, set] {
        stop_signals::EnterStopThread();
        while (true) {
            int signal_number = 0;
            sigwait(&set, &signal_number);
            if (closing_) {
                return;
            }
            stop_signals::TakeRequest();
        }
    });
}

StopSignals::~StopSignals() {
    closing_ = true;
    // The stop signal, to this thread alone: the one it waits for anyway.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void stop_signals::AskOwnProcess() {
    kill(getpid(), SIGTERM);
}

}  // namespace miravue::player_service
