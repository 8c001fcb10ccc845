#pragma once
// The reference player service: the server, its connection gate and workers, and the route
// table (route_table.cpp) that says what it answers, wired together.

#include <httplib.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "http/capability.h"
#include "http/connection_gate.h"
#include "http/engines.h"
#include "http/gated_server.h"
#include "http/service_parts.h"
#include "http/service_settings.h"
#include "http/worker_pool.h"

namespace miravue::player_service {

class PlayerService {
  public:
    explicit PlayerService(ServiceSettings settings, Engines engines = {});
    ~PlayerService();
    PlayerService(const PlayerService&) = delete;
    PlayerService& operator=(const PlayerService&) = delete;

    bool log_ok() const { return settings_.log_path.empty() || parts_.log.is_open(); }

    // Said on every page from now on (a missing decoder, say).
    void SetNotices(std::vector<std::string> notices);

    // Binds without listening yet. False when the address cannot be bound, the port being
    // taken by another process above all; `error` then says why.
    bool Bind(const std::string& host, int port, std::string& error);
    // Binds to a free port the system picks; returns it, or -1.
    int BindAnyPort(const std::string& host);
    // Serves on a socket that already listens (handed over by a service manager). False
    // when it has no IP address; `error` then says why.
    bool Adopt(int listening_fd, std::string& error);

    // Serves until Stop. False when serving could not start.
    bool Run();
    // From any thread, at any time: a Run under way returns, and one to come returns at once.
    void Stop();
    // One request read from `stream` and answered to it, as a connection's would be; true when
    // a connection would be kept for another.
    bool AnswerOne(httplib::Stream& stream) { return server_.ServeOne(stream); }
    bool is_running() const { return server_.is_running(); }
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    const Capability& capability() const { return parts_.capability; }

  private:
    void Serve(socket_t connection, std::string received, double arrived);

    ServiceSettings settings_;
    ServiceParts parts_;
    // Its handlers use everything above.
    GatedServer server_;
    // The key endpoint and the play page have workers that nothing slow can take.
    // Made when serving starts, as are the gate's thread.
    std::optional<WorkerPool> quick_workers_;
    std::optional<WorkerPool> general_workers_;
    ConnectionGate gate_;
    std::string host_;
    int port_ = 0;
    std::vector<std::string> allowed_hosts_;  // set once bound, before any request
    std::atomic<bool> stop_requested_{false};
};

}  // namespace miravue::player_service
