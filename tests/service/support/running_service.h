#pragma once
// Test helper: a player service on an ephemeral loopback port, serving on its own thread and
// logging to a temporary file, for the life of the object.

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "http/player_service.h"
#include "support/page_client.h"

#include <httplib.h>

namespace miravue::player_service {

class RunningService {
  public:
    // `name` keeps the log files of test programs running side by side apart.
    explicit RunningService(const std::string& name, Engines engines = {}, GateLimits gate = {},
                            std::filesystem::path history = {})
        : log_path_(std::filesystem::temp_directory_path() /
                    (name + "_" + std::to_string(getpid()) + ".log")) {
        std::filesystem::remove(log_path_);
        service_ = std::make_unique<PlayerService>(
            ServiceSettings{log_path_.string(), "", gate, std::move(history)}, std::move(engines));
        port_ = service_->BindAnyPort("127.0.0.1");
        if (port_ <= 0) {
            return;
        }
        thread_ = std::thread([this] { service_->Run(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!service_->is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;
    ~RunningService() {
        service_->Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        std::filesystem::remove(log_path_);
    }

    bool ok() const { return port_ > 0 && service_->is_running(); }
    const std::string& secret() const { return service_->capability().secret(); }
    // The token of a new player page for `encoded_address` (the "u" of /play, percent-encoded
    // as the program sends it), as the program's own load of /play makes one; empty when the
    // service made none.
    std::string OpenPage(const std::string& encoded_address = "") const {
        httplib::Client client("127.0.0.1", port_);
        const auto page = client.Get("/play?k=" + secret() + "&u=" + encoded_address);
        return page ? PageTokenIn(page->body) : std::string();
    }
    // A client as the script of a player page for `encoded_address` is: it sends that page's
    // token with every request.
    std::unique_ptr<httplib::Client> PageClient(const std::string& encoded_address = "") const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client->set_default_headers({{"X-Miravue-Page", OpenPage(encoded_address)}});
        return client;
    }
    // A client as the script of the torrent page of `hash` is.
    std::unique_ptr<httplib::Client> TorrentPageClient(const std::string& hash) const {
        return PageClient("magnet%3A%3Fxt%3Durn%3Abtih%3A" + hash);
    }
    int port() const { return port_; }
    // Opens `address` as the program does on F9 (the /play page with the secret), which makes
    // its host the user's own: the one that may be on this machine or its network.
    bool OpenAsTheProgram(const std::string& address) const {
        httplib::Client client("127.0.0.1", port_);
        std::string encoded;
        for (const unsigned char c : address) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            encoded += std::isalnum(c) != 0 ? std::string(1, static_cast<char>(c))
                                            : std::string{'%', kHex[c >> 4], kHex[c & 15]};
        }
        const auto page = client.Get("/play?k=" + secret() + "&u=" + encoded);
        return page && page->status == 200;
    }
    const std::filesystem::path& log_path() const { return log_path_; }
    PlayerService& service() { return *service_; }

    std::string Log() const {
        std::ifstream in(log_path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The entry is written once the answer has gone out, so the client may be told first.
    std::string LogOnceItHas(const std::string& wanted) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string log = Log();
        while (log.find(wanted) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            log = Log();
        }
        return log;
    }

  private:
    std::filesystem::path log_path_;
    std::unique_ptr<PlayerService> service_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace miravue::player_service
