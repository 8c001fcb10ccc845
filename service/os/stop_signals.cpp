// What a stop request does, the same on every system: the delivery to the service, and the
// points where a test brings one on purpose.

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

// One per process, as the signals are.
struct StopState {
    // Held while the stop is delivered: a delivery's end waits on it for a call under way.
    std::mutex delivery_mutex;
    std::function<void()> stop;
    bool requested = false;
    // The rest is for the points.
    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0;             // requests the stop thread has acted on
    bool owner_waits = false;  // a delivery is ending
};

StopState& State() {
    static StopState state;
    return state;
}

thread_local bool on_stop_thread = false;

}  // namespace

namespace stop_signals {

void TakeRequest() {
    StopState& state = State();
    {
        std::lock_guard delivery(state.delivery_mutex);
        if (!state.requested) {
            state.requested = true;
            if (state.stop) {
                state.stop();
            }
        }
    }
    {
        std::lock_guard lock(state.mutex);
        ++state.taken;
    }
    state.changed.notify_all();
}

void EnterStopThread() {
    on_stop_thread = true;
}

}  // namespace stop_signals

StopSignals::Delivery StopSignals::DeliverTo(std::function<void()> stop) {
    StopState& state = State();
    std::lock_guard delivery(state.delivery_mutex);
    state.stop = std::move(stop);
    if (state.requested && state.stop) {
        state.stop();
    }
    return Delivery();
}

StopSignals::Delivery::~Delivery() {
    StopState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.owner_waits = true;
    }
    state.changed.notify_all();
    std::lock_guard delivery(state.delivery_mutex);
    state.stop = nullptr;
}

void StopPoint(std::string_view name) {
    static const std::string chosen = [] {
        const char* value = std::getenv("MIRAVUE_STOP_AT");
        return std::string(value != nullptr ? value : "");
    }();
    static std::atomic<bool> reached{false};
    if (chosen.empty() || name != chosen || reached.exchange(true)) {
        return;
    }
    StopState& state = State();
    std::unique_lock lock(state.mutex);
    if (on_stop_thread) {
        state.changed.wait(lock, [&] { return state.owner_waits; });
        return;
    }
    const int before = state.taken;
    lock.unlock();
    stop_signals::AskOwnProcess();
    lock.lock();
    state.changed.wait(lock, [&] { return state.taken > before; });
}

}  // namespace miravue::player_service
