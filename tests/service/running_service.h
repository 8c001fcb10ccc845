#pragma once
// Test helper: a player service on an ephemeral loopback port, serving on its own thread and
// logging to a temporary file, for the life of the object.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "http/player_service.h"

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
    // A client as the program's player page is: it carries the capability's cookie.
    std::unique_ptr<httplib::Client> PageClient() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client->set_default_headers({{"Cookie", "miravue_k=" + secret()}});
        return client;
    }
    int port() const { return port_; }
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
