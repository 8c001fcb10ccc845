#pragma once
// Connections wait here, holding no worker, until a whole request head has arrived or its time
// is up; the head then goes to the workers of its lane. A slow, idle or silent client costs a
// socket and nothing more, so the key endpoint answers however many of them there are.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/request_head.h"

namespace miravue::player_service {

struct GateLimits {
    // For a head to arrive, counted from the connection's opening or from its previous answer.
    std::chrono::milliseconds head_timeout{10000};
    // Waiting connections beyond this close the oldest waiting ones.
    size_t max_waiting = 512;
};

class ConnectionGate {
  public:
    // Runs on the gate's thread; `received` starts with the head and may hold more.
    using Handoff = std::function<void(socket_t connection, std::string received, Lane lane)>;

    ConnectionGate(GateLimits limits, Handoff handoff);
    // Its thread starts here, not at construction: a service is made before it blocks the
    // stop signals for its threads.
    void Start();
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // False when the gate could not be set up; connections are then closed as they come.
    bool ok() const { return wakeup_ != INVALID_SOCKET; }

    void Admit(socket_t connection);
    // After an answer, for the connection's next request; `received` is what came after the
    // previous one.
    void Resume(socket_t connection, std::string received);
    // Closes every waiting connection, and those that come later.
    void Stop();

  private:
    struct Waiting {
        socket_t connection;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };

    void Enter(socket_t connection, std::string received);
    void Wake();
    void Loop();
    void TakeArrivals();
    // True once the connection is gone from the gate: handed on or closed.
    bool ReadFrom(Waiting& waiting);

    GateLimits limits_;
    Handoff handoff_;
    socket_t wakeup_ = INVALID_SOCKET;  // a datagram to itself wakes the gate's wait
    std::atomic<bool> wake_pending_{false};
    std::mutex mutex_;
    std::vector<Waiting> arrivals_;
    bool stopping_ = false;
    std::vector<Waiting> waiting_;  // the gate's thread alone
    std::mutex join_mutex_;         // held by a Stop until the thread is joined
    std::thread thread_;
};

}  // namespace miravue::player_service
