#pragma once
// What the internet seam's handles stand for on libcurl, and the one table that owns them.
// Each child keeps a copy of its parent, so closing handles in any order leaves the others
// usable, as the seam promises.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/internet.h"

namespace miravue::platform {

struct InternetObject {
    virtual ~InternetObject() = default;
};

namespace curl_backend {

struct Session final : InternetObject {
    std::string agent;
    std::uint32_t access_type = kInternetOpenTypeDirect;
    std::string proxy_list;
    std::string bypass_list;
};

struct Connection final : InternetObject {
    Session session;
    std::string server;
    std::uint16_t port = 0;
    std::string user_name;
    std::string password;
};

struct Request final : InternetObject {
    Connection connection;
    std::string verb;
    std::string object;
    std::uint32_t flags = 0;
    // The final response of the last send.
    bool have_headers = false;
    std::string headers;
    std::vector<std::uint8_t> body;
    std::size_t read_pos = 0;
};

// Handles are keys into this table, which owns the objects; an unknown or closed handle
// is simply not found.
class HandleTable {
  public:
    InternetHandle Add(std::unique_ptr<InternetObject> object);
    template <typename T>
    T* Find(InternetHandle handle) {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    bool Remove(InternetHandle handle);

  private:
    std::mutex mutex_;
    std::unordered_map<InternetHandle, std::unique_ptr<InternetObject>> objects_;
};

// The process's one table.
HandleTable& Handles();

}  // namespace curl_backend
}  // namespace miravue::platform
