#include "http/player_service.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "http/request_guard.h"
#include "http/route_dispatch.h"
#include "os/listen_socket.h"
#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

// When the request that this worker answers had come in whole. The log stamps that time: the
// answer's making (a torrent added, a page resolved) is not part of the way here.
thread_local std::optional<double> answering_request_of;

// The Windows build hosts a browser control that renders in its IE7 mode unless told otherwise.
// No answer is taken for another type than it says, framed by another page, or told where the
// viewer came from.
const httplib::Headers kPageHeaders = {
    {"X-UA-Compatible", "IE=edge"},        {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
};

// Relays, page resolutions and torrent streams hold a worker each for as long as they last: a
// media element keeps a connection or two per file, and a stalled torrent stream waits on its
// pieces.
constexpr size_t kGeneralWorkers = 64;
// The key endpoint, the play page and its assets answer from memory at once; a few workers
// keep F9 answered while every general one waits.
constexpr size_t kQuickWorkers = 4;

// httplib files the connection's addresses among the request headers; they never came from
// the client, so the log leaves them out.
bool IsServerSideField(std::string_view name) {
    return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
           name == "REMOTE_PORT";
}

}  // namespace

PlayerService::PlayerService(ServiceSettings settings, Engines engines)
    : settings_(std::move(settings)),
      parts_(settings_, std::move(engines)),
      gate_(settings_.gate, [this](socket_t connection, std::string received, Lane lane) {
          WorkerPool& workers = lane == Lane::kQuick ? *quick_workers_ : *general_workers_;
          workers.Add([this, connection, received = std::move(received),
                       arrived = RequestLog::Now()]() mutable {
              Serve(connection, std::move(received), arrived);
          });
      }) {
    server_.OnConnection([this](socket_t connection) { gate_.Admit(connection); });
    server_.set_keep_alive_timeout(std::max<time_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(settings_.gate.head_timeout).count()));
    server_.set_socket_options(SetListenerOptions);
    server_.set_default_headers(kPageHeaders);
    server_.set_payload_max_length(kMaxEventBody);
    server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        RequestLog::HeaderList headers;
        for (const auto& [name, value] : request.headers) {
            if (!IsServerSideField(name)) {
                headers.emplace_back(name, value);
            }
        }
        parts_.log.Write(answering_request_of.value_or(RequestLog::Now()), request.method,
                         request.target, request.version, headers);
    });
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return AdmitRequest(parts_.pages, allowed_hosts_, request, response);
        });
    server_.set_router([this](const httplib::Request& request, httplib::Response& response) {
        return AnswerRequest(parts_, request, response);
    });
    server_.set_error_handler(CompleteErrorAnswer);
}

PlayerService::~PlayerService() {
    Stop();
    // Workers hand connections back to the gate: it stays, stopped, until they are done.
    quick_workers_.reset();
    general_workers_.reset();
}

void PlayerService::Serve(socket_t connection, std::string received, double arrived) {
    answering_request_of = arrived;
    const bool keep = server_.ServeOne(connection, received);
    answering_request_of.reset();
    if (keep) {
        gate_.Resume(connection, std::move(received));
    } else {
        httplib::detail::shutdown_socket(connection);
        httplib::detail::close_socket(connection);
    }
}

void PlayerService::SetNotices(std::vector<std::string> notices) {
    parts_.notices.Set(std::move(notices));
}

bool PlayerService::Bind(const std::string& host, int port, std::string& error) {
    host_ = host;
    ClearSocketError();
    if (!server_.bind_to_port(host, port)) {
        const BindFailure failure = LastBindFailure();
        const std::string address = host + ":" + std::to_string(port);
        if (failure.in_use) {
            error = "port " + std::to_string(port) + " on " + host + " is already in use";
        } else if (!failure.reason.empty()) {
            error = "cannot listen on " + address + ": " + failure.reason;
        } else {
            error = "cannot listen on " + address;
        }
        return false;
    }
    port_ = port;
    allowed_hosts_ = AllowedHosts(host_, port_);
    return true;
}

int PlayerService::BindAnyPort(const std::string& host) {
    host_ = host;
    port_ = server_.bind_to_any_port(host);
    allowed_hosts_ = AllowedHosts(host_, port_);
    return port_ > 0 ? port_ : -1;
}

bool PlayerService::Adopt(int listening_fd, std::string& error) {
    if (!ListeningAddress(listening_fd, host_, port_, error)) {
        return false;
    }
    server_.AdoptListeningSocket(listening_fd);
    allowed_hosts_ = AllowedHosts(host_, port_);
    return true;
}

bool PlayerService::Run() {
    // Asked to stop before it served: done, whatever else it could have found.
    if (stop_requested_) {
        return true;
    }
    if (!gate_.ok()) {
        return false;  // no wake-up socket: no connection could be answered
    }
    quick_workers_.emplace(kQuickWorkers);
    general_workers_.emplace(kGeneralWorkers);
    gate_.Start();
    StopPoint("serving");
    return server_.listen_after_bind();
}

void PlayerService::Stop() {
    // Before the listening socket goes: a Run that has not seen the one sees the other.
    stop_requested_ = true;
    server_.StopListening();
    gate_.Stop();
}

}  // namespace miravue::player_service
