/*
 * Holds accepted connections on one thread until each has a whole request head, then passes it,
 * with its lane, to the handoff callback. Admit and Resume put connections on a mutex-guarded
 * arrival list and wake the loop through a self-connected UDP socket. The loop moves arrivals into
 * its own waiting list and waits on them together with the wakeup socket. It then reads from each
 * ready connection, hands it on, or closes it at its deadline. The thread runs only after Start.
 * Stop sets the flag, wakes the loop and joins it, and the loop closes whatever still waits.
 */
#include "http/connection_gate.h"

#include <algorithm>

#include "os/socket_wait.h"
#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

using Clock = std::chrono::steady_clock;

void CloseConnection(socket_t connection) {
    httplib::detail::shutdown_socket(connection);
    httplib::detail::close_socket(connection);
}

// A UDP socket bound to a loopback port and connected to itself: the same wake-up on every
// system, where a pipe would not do for Winsock's wait.
socket_t MakeWakeup() {
    const socket_t wakeup = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (wakeup == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    // The port is left at 0, so bind picks a free one. getsockname reads it back, and the socket
    // then connects to that very address, so a send on it arrives on itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(wakeup, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(wakeup, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(wakeup, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        httplib::detail::close_socket(wakeup);
        return INVALID_SOCKET;
    }
    return wakeup;
}

}  // namespace

// If MakeWakeup fails, wakeup_ stays INVALID_SOCKET, ok() is false, and Start never launches the
// thread.
ConnectionGate::ConnectionGate(GateLimits limits, Handoff handoff)
    : limits_(limits), handoff_(std::move(handoff)), wakeup_(MakeWakeup()) {}

void ConnectionGate::Start() {
    std::lock_guard lock(mutex_);
    // A second Start, or a Start after Stop, does nothing.
    if (ok() && !stopping_ && !thread_.joinable()) {
        thread_ = std::thread([this] { Loop(); });
    }
}

ConnectionGate::~ConnectionGate() {
    Stop();
    if (ok()) {
        httplib::detail::close_socket(wakeup_);
    }
}

void ConnectionGate::Admit(socket_t connection) {
    Enter(connection, {});
}

void ConnectionGate::Resume(socket_t connection, std::string received) {
    Enter(connection, std::move(received));
}

void ConnectionGate::Enter(socket_t connection, std::string received) {
    {
        std::lock_guard lock(mutex_);
        // Only a running gate that is not stopping takes the connection. Setting the local to
        // INVALID_SOCKET marks it as taken, so the close below skips it. The deadline counts from
        // this moment, both for a new connection and for a resumed one.
        if (!stopping_ && thread_.joinable()) {
            arrivals_.push_back(
                Waiting{connection, std::move(received), Clock::now() + limits_.head_timeout});
            connection = INVALID_SOCKET;
        }
    }
    if (connection != INVALID_SOCKET) {
        CloseConnection(connection);
        return;
    }
    Wake();
}

void ConnectionGate::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Whoever calls, the thread is gone on return: a second caller (the owner, while the stop
    // thread's call is under way) may destroy the gate next.
    std::lock_guard join(join_mutex_);
    // join_mutex_ makes a concurrent second Stop wait until the first join ends, instead of
    // returning while the thread still runs or joining twice.
    if (thread_.joinable()) {
        StopPoint("gate stopping");
        Wake();
        thread_.join();
    }
}

void ConnectionGate::Wake() {
    // Only the first Wake since the loop last drained sends a datagram, so a burst of arrivals
    // costs one byte.
    if (!wake_pending_.exchange(true)) {
        const char byte = 0;
        httplib::detail::send_socket(wakeup_, &byte, 1, 0);
    }
}

void ConnectionGate::TakeArrivals() {
    std::vector<Waiting> arrived;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(arrivals_);
    }
    for (Waiting& waiting : arrived) {
        waiting_.push_back(std::move(waiting));
    }
    // Oldest first: a flood of new connections pushes out those that have waited longest.
    if (waiting_.size() > limits_.max_waiting) {
        std::sort(waiting_.begin(), waiting_.end(),
                  [](const Waiting& a, const Waiting& b) { return a.deadline < b.deadline; });
        const auto excess = static_cast<std::ptrdiff_t>(waiting_.size() - limits_.max_waiting);
        std::for_each(waiting_.begin(), waiting_.begin() + excess,
                      [](const Waiting& waiting) { CloseConnection(waiting.connection); });
        waiting_.erase(waiting_.begin(), waiting_.begin() + excess);
    }
}

bool ConnectionGate::ReadFrom(Waiting& waiting) {
    // A head already in hand (the client sent its next request with the last) goes on at once.
    if (!CompleteHeadLength(waiting.received) && waiting.received.size() < kMaxHeadBytes) {
        char buffer[16 * 1024];
        const size_t room = std::min(sizeof buffer, kMaxHeadBytes - waiting.received.size());
        const ssize_t n = httplib::detail::read_socket(waiting.connection, buffer, room, 0);
        // A result of zero or less means the peer closed or the read failed. The connection is
        // closed and counts as gone from the gate.
        if (n <= 0) {
            CloseConnection(waiting.connection);
            return true;
        }
        waiting.received.append(buffer, static_cast<size_t>(n));
    }
    // A head that fills kMaxHeadBytes without ending is handed on as well, rather than closed
    // here.
    if (CompleteHeadLength(waiting.received) || waiting.received.size() >= kMaxHeadBytes) {
        const Lane lane = LaneOf(waiting.received);
        handoff_(waiting.connection, std::move(waiting.received), lane);
        return true;
    }
    return false;
}

void ConnectionGate::Loop() {
    std::vector<SocketWatch> watches;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        TakeArrivals();
        const Clock::time_point now = Clock::now();
        // The timeout stays at -1, an unlimited wait, when only the wakeup socket is watched.
        // Otherwise it is the nearest deadline, or 0 when some head is already whole.
        std::chrono::milliseconds timeout{-1};
        // watches[0] is always the wakeup socket, so waiting_[i] pairs with watches[i + 1] below.
        watches.assign(1, SocketWatch{wakeup_});
        for (const Waiting& waiting : waiting_) {
            // Already holding a whole head: no need to wait for anything.
            const bool ready = CompleteHeadLength(waiting.received).has_value();
            watches.push_back(SocketWatch{waiting.connection});
            const auto left =
                ready ? std::chrono::milliseconds(0)
                      : std::max(
                            std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(waiting.deadline - now));
            timeout = timeout.count() < 0 ? left : std::min(timeout, left);
        }
        // A failed wait ends the loop, and the closing code after it still runs.
        if (!WaitForSockets(watches, timeout)) {
            break;
        }
        if (watches[0].ready) {
            // The flag is cleared before the byte is read. A Wake that lands between the two then
            // sends a new byte instead of being lost.
            wake_pending_ = false;
            char byte = 0;
            httplib::detail::read_socket(wakeup_, &byte, 1, 0);
        }
        const Clock::time_point after = Clock::now();
        std::vector<Waiting> still;
        still.reserve(waiting_.size());
        for (size_t i = 0; i < waiting_.size(); ++i) {
            Waiting& waiting = waiting_[i];
            const bool ready =
                watches[i + 1].ready || CompleteHeadLength(waiting.received).has_value();
            if (ready && ReadFrom(waiting)) {
                continue;
            }
            // A connection that was not handed on is closed once its deadline has passed, and
            // otherwise kept for the next pass.
            if (after >= waiting.deadline) {
                CloseConnection(waiting.connection);
                continue;
            }
            still.push_back(std::move(waiting));
        }
        waiting_.swap(still);
    }
    // Stopped: nothing waiting is answered any more.
    TakeArrivals();
    for (const Waiting& waiting : waiting_) {
        CloseConnection(waiting.connection);
    }
    waiting_.clear();
}

}  // namespace miravue::player_service
