#pragma once
// The reference player service: the key endpoint, the player page and what the page asks
// for (its assets, the kind of an address, relayed media, its playback events) on one server.

#include <httplib.h>
#include <filesystem>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/history_keeper.h"
#include "http/capability.h"
#include "http/connection_gate.h"
#include "http/engines.h"
#include "http/gated_server.h"
#include "http/request_guard.h"
#include "http/request_log.h"
#include "http/service_defaults.h"
#include "http/worker_pool.h"
#include "resolve/address_resolution.h"
#include "resolve/media_relay.h"

namespace miravue::player_service {

// Signed CDN links run to a few KB and percent-encoding triples them; 64 KiB leaves room.
constexpr size_t kMaxRequestTarget = 64 * 1024;

struct ServiceSettings {
    std::string log_path;  // empty: nothing is recorded
    // The login's secret (kept where a restarted service finds it); empty: a new one for this
    // service alone.
    std::string secret;
    GateLimits gate;
    // Where what was played is remembered; empty: nothing is (--no-history).
    std::filesystem::path history_path;
};

class PlayerService {
  public:
    explicit PlayerService(ServiceSettings settings, Engines engines = {});
    ~PlayerService();
    PlayerService(const PlayerService&) = delete;
    PlayerService& operator=(const PlayerService&) = delete;

    bool log_ok() const { return settings_.log_path.empty() || log_.is_open(); }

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
    void Stop();
    // One request read from `stream` and answered to it, as a connection's would be; true when
    // a connection would be kept for another.
    bool AnswerOne(httplib::Stream& stream) { return server_.ServeOne(stream); }
    bool is_running() const { return server_.is_running(); }
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    const Capability& capability() const { return capability_; }

  private:
    void SetUpRoutes();
    std::optional<Refusal> Guard(const httplib::Request& request);
    std::string KeyPrefix(const httplib::Request& request) const;
    std::vector<std::string> Notices();
    void ServeResolve(const httplib::Request& request, httplib::Response& response);
    void ServeEvent(const httplib::Request& request, httplib::Response& response);
    void Serve(socket_t connection, std::string received, double arrived);

    ServiceSettings settings_;
    Capability capability_;
    Engines engines_;
    RequestLog log_;
    HistoryKeeper history_;
    AddressResolver resolver_;
    MediaRelay relay_;
    std::mutex notices_mutex_;
    std::vector<std::string> notices_;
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
};

}  // namespace miravue::player_service
