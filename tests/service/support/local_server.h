#pragma once
// Test helper: an httplib server on an ephemeral loopback port, serving on its own thread for
// the life of the object.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace miravue::player_service {

class LocalServer {
  public:
    LocalServer() = default;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    ~LocalServer() {
        server.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Call once the routes are set; returns the port, or -1. Another loopback address (such as
    // 127.0.0.2) stands for a second host of this machine.
    int Start(const std::string& address = "127.0.0.1") {
        address_ = address;
        port_ = server.bind_to_any_port(address_);
        if (port_ <= 0) {
            return -1;
        }
        thread_ = std::thread([this] { server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return server.is_running() ? port_ : -1;
    }

    std::string Url(const std::string& path) const {
        return "http://" + address_ + ":" + std::to_string(port_) + path;
    }

    httplib::Server server;

  private:
    std::string address_ = "127.0.0.1";
    int port_ = 0;
    std::thread thread_;
};

}  // namespace miravue::player_service
