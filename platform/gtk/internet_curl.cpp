// The internet seam on libcurl, with WinINet's meaning. A request handle performs the whole
// transfer when it is sent and keeps the final response (headers and body) in memory, so
// reads and header queries never touch the network. The UI thread waits through a send,
// which is why every transfer is bounded in time (see curl_send.cpp).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/curl_send.h"
#include "platform/gtk/internet_handles.h"
#include "platform/internet.h"

namespace miravue::platform {

using curl_backend::Connection;
using curl_backend::Handles;
using curl_backend::Request;
using curl_backend::Session;

InternetHandle OpenInternet(std::optional<std::string_view> agent, std::uint32_t accessType,
                            std::optional<std::string_view> proxyList,
                            std::optional<std::string_view> bypassList, std::uint32_t /*flags*/) {
    if (accessType != kInternetOpenTypeDirect && accessType != kInternetOpenTypeProxy &&
        accessType != kInternetOpenTypePreconfig) {
        return nullptr;
    }
    auto session = std::make_unique<Session>();
    // The agent becomes a header line of its own: a line break in it would start another.
    const std::string_view agentText = agent.value_or("");
    session->agent = std::string(agentText.substr(0, agentText.find_first_of("\r\n")));
    // There is no system proxy setting to take over here: preconfigured means direct.
    session->access_type =
        accessType == kInternetOpenTypeProxy ? kInternetOpenTypeProxy : kInternetOpenTypeDirect;
    if (session->access_type == kInternetOpenTypeProxy) {
        if (!proxyList) {
            return nullptr;
        }
        session->proxy_list = std::string(*proxyList);
        session->bypass_list = std::string(bypassList.value_or(""));
    }
    return Handles().Add(std::move(session));
}

InternetHandle ConnectInternet(InternetHandle internet, std::string_view serverName,
                               std::uint16_t serverPort, std::optional<std::string_view> userName,
                               std::optional<std::string_view> password, std::uint32_t service,
                               std::uint32_t /*flags*/, std::uintptr_t /*context*/) {
    const Session* session = Handles().Find<Session>(internet);
    if (session == nullptr || service != kInternetServiceHttp || serverName.empty()) {
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->session = *session;
    connection->server = std::string(serverName);
    connection->port = serverPort;
    connection->user_name = std::string(userName.value_or(""));
    connection->password = std::string(password.value_or(""));
    return Handles().Add(std::move(connection));
}

InternetHandle OpenHttpRequest(InternetHandle connection, std::optional<std::string_view> verb,
                               std::string_view objectName, std::optional<std::string_view> version,
                               std::optional<std::string_view> /*referrer*/,
                               const char* const* /*acceptTypes*/, std::uint32_t flags,
                               std::uintptr_t /*context*/) {
    const Connection* parent = Handles().Find<Connection>(connection);
    // HTTP/1.1 is the only version spoken here.
    if (parent == nullptr || (version && !version->empty() && *version != "HTTP/1.1")) {
        return nullptr;
    }
    auto request = std::make_unique<Request>();
    request->connection = *parent;
    request->verb = verb && !verb->empty() ? std::string(*verb) : std::string("GET");
    // A verb is one token: anything else would rewrite the request line.
    if (request->verb.find_first_of(" \t\r\n") != std::string::npos) {
        return nullptr;
    }
    // A control byte would break the request line (or start a header of its own), so
    // such an object cannot be sent; a space would split it, so it goes as "%20".
    for (const char c : objectName) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return nullptr;
        }
        request->object += c == ' ' ? std::string_view("%20") : std::string_view(&c, 1);
    }
    request->flags = flags;
    return Handles().Add(std::move(request));
}

bool SendHttpRequest(InternetHandle handle, std::string_view headers,
                     std::span<const std::uint8_t> body) {
    Request* request = Handles().Find<Request>(handle);
    if (request == nullptr) {
        return false;
    }
    curl_backend::Transfer transfer;
    const bool ok = curl_backend::Perform(*request, headers, body, transfer);
    request->have_headers = ok;
    request->headers = ok ? std::move(transfer.headers) : std::string();
    request->body = ok ? std::move(transfer.body) : std::vector<std::uint8_t>();
    request->read_pos = 0;
    return ok;
}

bool ReadInternetData(InternetHandle handle, void* buffer, std::uint32_t toRead,
                      std::uint32_t* bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    Request* request = Handles().Find<Request>(handle);
    if (request == nullptr || bytesRead == nullptr || (buffer == nullptr && toRead > 0) ||
        !request->have_headers) {
        return false;
    }
    const std::size_t left = request->body.size() - request->read_pos;
    const std::size_t n = std::min<std::size_t>(left, toRead);
    if (n > 0) {
        std::memcpy(buffer, request->body.data() + request->read_pos, n);
    }
    request->read_pos += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return true;
}

bool QueryHttpInfo(InternetHandle handle, std::uint32_t infoLevel, char* buffer,
                   std::uint32_t* bufferLength, std::uint32_t* /*index*/) {
    Request* request = Handles().Find<Request>(handle);
    if (request == nullptr || bufferLength == nullptr || infoLevel != kHttpQueryRawHeadersCrlf ||
        !request->have_headers) {
        return false;
    }
    const std::size_t needed = request->headers.size() + 1;
    if (buffer == nullptr || needed > *bufferLength) {
        *bufferLength = static_cast<std::uint32_t>(needed);
        return false;
    }
    std::memcpy(buffer, request->headers.data(), request->headers.size());
    buffer[request->headers.size()] = '\0';
    *bufferLength = static_cast<std::uint32_t>(request->headers.size());
    return true;
}

bool CloseInternetHandle(InternetHandle handle) {
    return handle != nullptr && Handles().Remove(handle);
}

}  // namespace miravue::platform
