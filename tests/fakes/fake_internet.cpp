/*
 * Stands in for the platform internet functions inside the test process. Each call appends its
 * name to Internet().log and records its arguments in the Exchange begun by its OpenInternet call.
 * Each handle is the address of an InternetObject held in a process-wide map. Connection and
 * request handles inherit their parent's exchange index, so every call down one chain lands in the
 * same Exchange. SendHttpRequest takes the next scripted response, which later reads and header
 * queries serve from.
 */
#include "tests/fakes/fake_internet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/internet.h"

namespace miravue::platform {

// kind lets a handle of the wrong level be rejected. exchange indexes Internet().exchanges, and
// read_pos is how far into response.body the reads have got.
struct InternetObject {
    enum class Kind { kInternet, kConnection, kRequest } kind;
    std::size_t exchange;
    fake::FakeResponse response;
    bool sent = false;
    bool send_ok = false;
    std::size_t read_pos = 0;
};

}  // namespace miravue::platform

namespace miravue::fake {
namespace {

using platform::InternetHandle;
using platform::InternetObject;
using Kind = InternetObject::Kind;

// Owns every live object, keyed by its handle; it is a function-local static, so it is built on
// first use.
std::map<InternetHandle, std::unique_ptr<InternetObject>>& Objects() {
    static std::map<InternetHandle, std::unique_ptr<InternetObject>> objects;
    return objects;
}

// The handle is the object's own address, which the move into the map leaves unchanged. It stays
// unique for as long as the object lives.
InternetHandle Add(Kind kind, std::size_t exchange) {
    auto object = std::make_unique<InternetObject>();
    object->kind = kind;
    object->exchange = exchange;
    InternetHandle handle = object.get();
    Objects().emplace(handle, std::move(object));
    return handle;
}

// Gives null for an unknown, closed or wrong-kind handle, so passing a connection handle to
// SendHttpRequest fails.
InternetObject* Find(InternetHandle handle, Kind kind) {
    const auto it = Objects().find(handle);
    return it == Objects().end() || it->second->kind != kind ? nullptr : it->second.get();
}

// The recorded call keeps its own copy, so it outlives the caller's buffers. Absent stays absent,
// distinct from an empty string.
std::optional<std::string> Copy(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

}  // namespace

// For example, ("HTTP/1.1 200 OK", {"Content-Length: 2"}, "hi") gives the headers "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\n\r\n" and the body bytes 'h' 'i'.
FakeResponse MakeResponse(const std::string& statusLine, const std::vector<std::string>& lines,
                          const std::string& body) {
    FakeResponse response;
    response.headers = statusLine + "\r\n";
    for (const std::string& line : lines) {
        response.headers += line + "\r\n";
    }
    response.headers += "\r\n";
    response.body.assign(body.begin(), body.end());
    return response;
}

// Resetting the struct drops the scripted failures, queued responses and records. The handle map
// lives outside it, so it is cleared separately, and any handle given out earlier becomes unknown.
void FakeInternet::Reset() {
    *this = FakeInternet{};
    Objects().clear();
}

std::size_t FakeInternet::OpenHandles() const {
    return Objects().size();
}

FakeInternet& Internet() {
    static FakeInternet internet;
    return internet;
}

}  // namespace miravue::fake

namespace miravue::platform {

using fake::Internet;

// The exchange is recorded before fail_open is checked, so a failed open still shows in log and
// exchanges. On success the handle points at the newest exchange.
InternetHandle OpenInternet(std::optional<std::string_view> agent, std::uint32_t accessType,
                            std::optional<std::string_view> proxyList,
                            std::optional<std::string_view> bypassList, std::uint32_t flags) {
    auto& net = Internet();
    net.log.push_back("open");
    fake::Exchange exchange;
    exchange.open = {fake::Copy(agent), accessType, fake::Copy(proxyList), fake::Copy(bypassList),
                     flags};
    net.exchanges.push_back(std::move(exchange));
    if (net.fail_open) {
        return nullptr;
    }
    return fake::Add(InternetObject::Kind::kInternet, net.exchanges.size() - 1);
}

InternetHandle ConnectInternet(InternetHandle internet, std::string_view serverName,
                               std::uint16_t serverPort, std::optional<std::string_view> userName,
                               std::optional<std::string_view> password, std::uint32_t service,
                               std::uint32_t flags, std::uintptr_t context) {
    auto& net = Internet();
    net.log.push_back("connect");
    // With an unknown parent nothing is recorded beyond the log line. A second connect on the same
    // internet handle overwrites the earlier ConnectCall.
    const InternetObject* parent = fake::Find(internet, InternetObject::Kind::kInternet);
    if (parent == nullptr) {
        return nullptr;
    }
    net.exchanges[parent->exchange].connect = fake::ConnectCall{std::string(serverName),
                                                                serverPort,
                                                                fake::Copy(userName),
                                                                fake::Copy(password),
                                                                service,
                                                                flags,
                                                                context};
    // The call was recorded above, so a scripted failure still leaves its arguments for the test
    // to check.
    if (net.fail_connect) {
        return nullptr;
    }
    return fake::Add(InternetObject::Kind::kConnection, parent->exchange);
}

InternetHandle OpenHttpRequest(InternetHandle connection, std::optional<std::string_view> verb,
                               std::string_view objectName, std::optional<std::string_view> version,
                               std::optional<std::string_view> referrer,
                               const char* const* acceptTypes, std::uint32_t flags,
                               std::uintptr_t context) {
    auto& net = Internet();
    net.log.push_back("open-request");
    const InternetObject* parent = fake::Find(connection, InternetObject::Kind::kConnection);
    if (parent == nullptr) {
        return nullptr;
    }
    net.exchanges[parent->exchange].request = fake::OpenRequestCall{fake::Copy(verb),
                                                                    std::string(objectName),
                                                                    fake::Copy(version),
                                                                    fake::Copy(referrer),
                                                                    acceptTypes != nullptr,
                                                                    flags,
                                                                    context};
    if (net.fail_open_request) {
        return nullptr;
    }
    return fake::Add(InternetObject::Kind::kRequest, parent->exchange);
}

bool SendHttpRequest(InternetHandle request, std::string_view headers,
                     std::span<const std::uint8_t> body) {
    auto& net = Internet();
    net.log.push_back("send");
    InternetObject* object = fake::Find(request, InternetObject::Kind::kRequest);
    if (object == nullptr) {
        return false;
    }
    net.exchanges[object->exchange].send =
        fake::SendCall{std::string(headers), std::vector<std::uint8_t>(body.begin(), body.end())};
    object->sent = true;
    // An empty queue fails the send and leaves send_ok false, so later reads and header queries on
    // this request fail too.
    if (net.responses.empty()) {
        return false;
    }
    object->response = std::move(net.responses.front());
    net.responses.pop_front();
    object->send_ok = true;
    return true;
}

bool ReadInternetData(InternetHandle request, void* buffer, std::uint32_t toRead,
                      std::uint32_t* bytesRead) {
    auto& net = Internet();
    net.log.push_back("read");
    *bytesRead = 0;
    InternetObject* object = fake::Find(request, InternetObject::Kind::kRequest);
    if (object == nullptr) {
        return false;
    }
    // The requested size is recorded even when the read then fails for lack of a response.
    net.exchanges[object->exchange].read_sizes.push_back(toRead);
    if (!object->send_ok) {
        return false;
    }
    const auto& body = object->response.body;
    // n is the smallest of the bytes left, toRead and read_chunk. For a 3000-byte body, a chunk of
    // 1024 and toRead of 4096, reads give 1024, 1024 and 952 bytes, then 0 with true at the end.
    const std::size_t n = std::min<std::size_t>(
        {body.size() - object->read_pos, toRead, object->response.read_chunk});
    if (n > 0) {
        std::memcpy(buffer, body.data() + object->read_pos, n);
    }
    object->read_pos += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return true;
}

bool QueryHttpInfo(InternetHandle request, std::uint32_t infoLevel, char* buffer,
                   std::uint32_t* bufferLength, std::uint32_t* index) {
    auto& net = Internet();
    net.log.push_back("query");
    InternetObject* object = fake::Find(request, InternetObject::Kind::kRequest);
    if (object == nullptr) {
        return false;
    }
    net.exchanges[object->exchange].queries.push_back(
        fake::QueryCall{infoLevel, *bufferLength, index != nullptr});
    // Only the raw-header level is answered; any other level fails, as does a query without a
    // successful send or with headers_available false.
    if (!object->send_ok || !object->response.headers_available ||
        infoLevel != kHttpQueryRawHeadersCrlf) {
        return false;
    }
    const std::string& headers = object->response.headers;
    // The capacity must include the terminating null. For 40 header bytes a capacity of 40 fails
    // and reports 41; on success the length reported excludes the null, here 40.
    if (headers.size() + 1 > *bufferLength) {
        *bufferLength = static_cast<std::uint32_t>(headers.size() + 1);
        return false;
    }
    std::copy(headers.begin(), headers.end(), buffer);
    buffer[headers.size()] = '\0';
    *bufferLength = static_cast<std::uint32_t>(headers.size());
    return true;
}

bool CloseInternetHandle(InternetHandle handle) {
    auto& net = Internet();
    const auto it = fake::Objects().find(handle);
    if (it == fake::Objects().end()) {
        net.log.push_back("close-unknown");
        return false;
    }
    switch (it->second->kind) {
        case InternetObject::Kind::kInternet:
            net.log.push_back("close-internet");
            break;
        case InternetObject::Kind::kConnection:
            net.log.push_back("close-connection");
            break;
        case InternetObject::Kind::kRequest:
            net.log.push_back("close-request");
            break;
    }
    // Only this handle is erased; closing a parent leaves its connection and request handles open.
    // Closing twice logs "close-unknown" and fails.
    fake::Objects().erase(it);
    return true;
}

ListenerOwner LoopbackListenerOwner(LoopbackFamily family, std::uint16_t port) {
    // Records the family and port asked about; the scripted owner is returned whatever they are.
    fake::Internet().owner_lookups.emplace_back(family, port);
    return fake::Internet().listener_owner;
}

}  // namespace miravue::platform
