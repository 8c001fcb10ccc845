#include <pthread.h>
#include <signal.h>

#include <thread>

#include "os/stop_signals.h"

namespace miravue::player_service {

void StopOnRequest(std::function<void()> stop) {
    // Blocked in every thread started after this, so the server stops between answers
    // instead of dying in the middle of one.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A page resolver's pipe closing early must not end the service.
    signal(SIGPIPE, SIG_IGN);
    std::thread([stop_signals, stop = std::move(stop)] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        stop();
    }).detach();
}

}  // namespace miravue::player_service
