#include "http/player_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>

#include "fetch/guarded_fetch.h"
#include "fetch/http_status.h"
#include "fetch/http_url.h"
#include "history/play_event.h"
#include "http/history_routes.h"
#include "http/request_address.h"
#include "http/subtitle_routes.h"
#include "http/torrent_routes.h"
#include "os/listen_socket.h"
#include "os/peer_user.h"
#include "pages/page_assets.h"
#include "pages/play_page.h"
#include "pages/torrent_page.h"
#include "resolve/content_probe.h"
#include "resolve/embedded_players.h"
#include "resolve/relay_need.h"
#include "streaming/magnet_link.h"
#include "text/ascii.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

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

// Short: the page waits for it before it picks a player.
constexpr std::chrono::milliseconds kProbeTimeout{4000};
// For the HTML of a page whose players are looked for; the resolver already waited on it once.
constexpr std::chrono::milliseconds kPageFetchTimeout{8000};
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

void SetJson(httplib::Response& response, const Json& json) {
    response.set_content(json.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

std::string TooLongText() {
    return "The address is longer than " + std::to_string(kMaxRequestTarget / 1024) +
           " KiB once encoded, more than this player takes. Copy the address of the page "
           "that shows the video instead, or a shorter link to it.";
}

}  // namespace

namespace {

Capability CapabilityFrom(const std::string& secret) {
    if (!secret.empty()) {
        return Capability(secret);
    }
    // Without the system's random bytes nobody gets in, rather than anybody.
    std::optional<Capability> fresh = NewCapability();
    return fresh ? *fresh : Capability("");
}

}  // namespace

PlayerService::PlayerService(ServiceSettings settings, Engines engines)
    : settings_(std::move(settings)),
      capability_(CapabilityFrom(settings_.secret)),
      engines_(std::move(engines)),
      log_(settings_.log_path),
      history_(settings_.history_path),
      resolver_([](const std::string& url) { return ProbeMedia(url, kProbeTimeout); },
                engines_.page_resolver.get(),
                [](const std::string& url) { return FindEmbeddedPlayers(url, kPageFetchTimeout); }),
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
        log_.Write(answering_request_of.value_or(RequestLog::Now()), request.method, request.target,
                   request.version, headers);
    });
    SetUpRoutes();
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
    std::lock_guard lock(notices_mutex_);
    notices_ = std::move(notices);
}

std::vector<std::string> PlayerService::Notices() {
    std::lock_guard lock(notices_mutex_);
    return notices_;
}

std::string PlayerService::KeyPrefix(const httplib::Request& request) const {
    // The program reached us by the name in its Host line, so the page is there too. The guard
    // let only our own names through; the secret rides in the page's address, and the page
    // then carries it as a cookie.
    const std::string authority = AsciiLowered(request.get_header_value("Host"));
    return "http://" + authority + "/play?" + std::string(kCapabilityParameter) + "=" +
           capability_.secret() + "&u=";
}

std::optional<Refusal> PlayerService::Guard(const httplib::Request& request) {
    if (request.target.size() > kMaxRequestTarget) {
        return Refusal{414, TooLongText()};
    }
    const std::string host = request.get_header_value("Host");
    const std::string cookie = request.get_header_value("Cookie");
    const std::string transfer_encoding = request.get_header_value("Transfer-Encoding");
    const std::string content_length = request.get_header_value("Content-Length");
    RequestFacts facts{request.method, request.target,    request.path, host,
                       cookie,         transfer_encoding, std::nullopt};
    if (request.has_header("Content-Length")) {
        facts.content_length = content_length;
    }
    if (auto refusal = GuardRequest(facts, allowed_hosts_, capability_)) {
        return refusal;
    }
    // From the connection, never from the header fields of the same names: httplib files the
    // ends among the headers after the client's own, and a lookup finds the first.
    const ConnectionEnds ends{request.local_addr, request.local_port, request.remote_addr,
                              request.remote_port};
    if (PeerUserOf(ends) != PeerUser::kSame) {
        return Refusal{403, "This service answers only its own user's programs."};
    }
    return std::nullopt;
}

void PlayerService::SetUpRoutes() {
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            const std::optional<Refusal> refusal = Guard(request);
            if (!refusal) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            response.status = refusal->status;
            if (refusal->status == 414) {
                response.set_content(RenderMessagePage("Address too long", refusal->reason),
                                     "text/html; charset=utf-8");
            } else {
                response.set_content(refusal->reason + "\n", "text/plain; charset=utf-8");
            }
            // Whoever sent it may send more of it: the connection is not kept for them.
            response.set_header("Connection", "close");
            GatedServer::CloseAfterThisAnswer();
            return httplib::Server::HandlerResponse::Handled;
        });
    server_.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (engines_.torrents) {
            CompleteRangeRefusal(*engines_.torrents, request, response);
        }
        if (response.status == 414) {
            response.set_content(RenderMessagePage("Address too long", TooLongText()),
                                 "text/html; charset=utf-8");
        } else if (response.body.empty()) {
            response.set_content(
                RenderMessagePage("Not here",
                                  "This service answers /key, /play and what the player page "
                                  "asks for; there is nothing at this address."),
                "text/html; charset=utf-8");
        }
    });
    server_.Get("/key", [this](const httplib::Request& request, httplib::Response& response) {
        response.set_content(KeyPrefix(request), "text/plain; charset=utf-8");
    });
    server_.Get("/play", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string address = RequestAddress(request.target);
        // Only the program has the secret that /key hands out: a play page that any other page
        // or program opens shows the address and starts nothing.
        if (!capability_.GrantedBy(request.target, request.get_header_value("Cookie"))) {
            response.set_content(RenderForeignPlayPage(address), "text/html; charset=utf-8");
            return;
        }
        response.set_header("Set-Cookie", capability_.CookieToSet());
        PagePlan plan = PlanPage(address);
        if (plan.kind == AddressKind::kMagnet && engines_.torrents) {
            const MagnetParse magnet = ParseMagnet(plan.address);
            if (magnet.ok && engines_.torrents->Add(magnet.link)) {
                response.set_content(RenderTorrentPage(plan.address, magnet.link.info_hash),
                                     "text/html; charset=utf-8");
                return;
            }
        }
        plan.notices = Notices();
        response.set_content(RenderPlayPage(plan), "text/html; charset=utf-8");
    });
    server_.Get("/resolve", [this](const httplib::Request& request, httplib::Response& response) {
        ServeResolve(request, response);
    });
    server_.Get("/probe", [](const httplib::Request& request, httplib::Response& response) {
        // The page asks with the address it holds, in UTF-8 (not the program's GBK bytes).
        const std::string address(TrimAscii(PercentDecode(QueryParameter(request.target, "url"))));
        const ProbeResult probe = ProbeMedia(address, kProbeTimeout);
        Json json = {{"reached", probe.reached}, {"status", probe.status}};
        if (probe.reached) {
            json["content_type"] = probe.content_type;
            if (probe.status >= 400) {
                json["error"] = "the media server answered " + DescribeHttpStatus(probe.status);
            }
        } else {
            json["error"] = "the media server could not be reached: " + probe.error;
        }
        SetJson(response, json);
    });
    server_.Post("/event", [this](const httplib::Request& request, httplib::Response& response) {
        ServeEvent(request, response);
    });
    server_.Get(R"(/page/([A-Za-z0-9._-]+))",
                [](const httplib::Request& request, httplib::Response& response) {
                    const PageAsset* asset = FindPageAsset(request.matches[1].str());
                    if (asset == nullptr) {
                        response.status = 404;
                        return;
                    }
                    // Asked for with the assets' fingerprint: a new build has new URLs.
                    response.headers.erase("Cache-Control");
                    response.set_header("Cache-Control", "max-age=31536000");
                    response.set_content(asset->bytes.data(), asset->bytes.size(),
                                         std::string(asset->content_type).c_str());
                });
    server_.Get(R"(/relay/([0-9a-f]+)(?:/([0-9]+))?)",
                [this](const httplib::Request& request, httplib::Response& response) {
                    relay_.Serve(request, response);
                });
    AddLinkedSubtitleRoutes(server_);
    AddHistoryRoutes(server_, history_);
    if (engines_.torrents) {
        AddTorrentRoutes(server_, *engines_.torrents);
        AddSubtitleRoutes(server_, *engines_.torrents);
    }
}

void PlayerService::ServeResolve(const httplib::Request& request, httplib::Response& response) {
    const std::string address = RequestAddress(request.target);
    if (ClassifyAddress(address) != AddressKind::kMedia) {
        SetJson(response, {{"ok", false}, {"error", "not an http or https address"}});
        return;
    }
    const PlaySource source = resolver_.Resolve(address);
    if (source.busy) {
        response.status = 503;
        response.set_header("Retry-After", "5");
    }
    Json json = {{"ok", source.ok}};
    if (source.http_status != 0) {
        json["status"] = source.http_status;
    }
    if (!source.resolver.empty()) {
        json["resolver"] = source.resolver;
    }
    if (!source.ok) {
        json["error"] = source.error;
        if (!source.details.empty()) {
            json["details"] = source.details;
        }
        SetJson(response, json);
        return;
    }
    json["kind"] = MediaKindName(source.type.kind);
    json["mime"] = source.type.mime;
    json["title"] = source.title;
    json["format"] = source.format;
    const bool relayed = NeedsRelay(source.headers);
    const std::optional<HttpUrl> page = ParseHttpUrl(address);
    json["src"] =
        relayed ? relay_.Register(source.url, source.headers, page ? page->host : "",
                                  source.type.kind == MediaKind::kHls ? MediaRelay::Kind::kHlsStream
                                                                      : MediaRelay::Kind::kMedia)
                : source.url;
    json["relayed"] = relayed;
    SetJson(response, json);
}

void PlayerService::ServeEvent(const httplib::Request& request, httplib::Response& response) {
    Json event;
    if (request.body.size() <= kMaxEventBody) {
        event = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    }
    if (event.is_discarded() || !event.is_object()) {
        response.status = 400;
        response.set_content("a playback event is a JSON object of at most 16 KiB\n",
                             "text/plain; charset=utf-8");
        return;
    }
    if (const auto play = PlayFromEvent(event)) {
        history_.Note(play->entry, play->write_now);
    }
    // Last: whoever reads the log sees an event only once all it does is done.
    log_.WriteEvent(event.dump(-1, ' ', false, Json::error_handler_t::replace));
    response.status = 204;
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
    if (!gate_.ok()) {
        return false;  // no wake-up socket: no connection could be answered
    }
    quick_workers_.emplace(kQuickWorkers);
    general_workers_.emplace(kGeneralWorkers);
    gate_.Start();
    return server_.listen_after_bind();
}

void PlayerService::Stop() {
    server_.stop();
    gate_.Stop();
}

}  // namespace miravue::player_service
