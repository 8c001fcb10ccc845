#include "platform/linux_tcp_table.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace miravue::platform {
namespace {

// /proc/net/tcp* grows with the machine's sockets; past this much it is not read on.
constexpr std::size_t kMaxProcTableBytes = 64u << 20;
constexpr std::string_view kListenState = "0A";  // TCP_LISTEN, as /proc writes it

std::optional<std::uint32_t> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// "0100007F:1F90": the kernel prints each 32-bit word of the address as the host reads it,
// so the bytes come back by storing each word the same way.
bool ParseEnd(std::string_view text, bool ipv6, Listener& listener) {
    const std::size_t words = ipv6 ? 4 : 1;
    if (text.size() != words * 8 + 5 || text[words * 8] != ':') {
        return false;
    }
    for (std::size_t w = 0; w < words; ++w) {
        const std::optional<std::uint32_t> word = ParseHex(text.substr(w * 8, 8));
        if (!word) {
            return false;
        }
        std::memcpy(listener.address.data() + w * 4, &*word, 4);
    }
    const std::optional<std::uint32_t> port = ParseHex(text.substr(words * 8 + 1));
    if (!port) {
        return false;
    }
    listener.port = static_cast<std::uint16_t>(*port);
    return true;
}

// One line: "sl local remote state queues timer retransmits uid ...".
std::optional<Listener> ParseLine(const std::string& line, bool ipv6) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid) ||
        state != kListenState) {
        return std::nullopt;
    }
    Listener listener;
    listener.ipv6 = ipv6;
    const std::optional<std::uint32_t> owner = ParseDecimal(uid);
    if (!owner || !ParseEnd(local, ipv6, listener)) {
        return std::nullopt;
    }
    listener.uid = *owner;
    return listener;
}

using Address16 = std::array<unsigned char, 16>;
constexpr Address16 kIpv6Any{};
constexpr Address16 kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// An IPv6 socket bound to an IPv4-mapped address takes that IPv4 address's connections.
constexpr Address16 kMappedIpv4Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
constexpr Address16 kMappedIpv4Any{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};

bool StartsWith(const Listener& listener, const Address16& address, std::size_t length) {
    return std::memcmp(listener.address.data(), address.data(), length) == 0;
}

// Whether a connection to the loopback address of `family` may be taken by `listener`
// (its port already matched).
bool Reaches(const Listener& listener, LoopbackFamily family) {
    const bool ipv4 = family != LoopbackFamily::kIpv6;
    const bool ipv6 = family != LoopbackFamily::kIpv4;
    if (!listener.ipv6) {
        constexpr Address16 kLoopback{127, 0, 0, 1};
        return ipv4 && (StartsWith(listener, kLoopback, 4) || StartsWith(listener, kIpv6Any, 4));
    }
    const bool any = StartsWith(listener, kIpv6Any, 16);
    // Where the system does not say whether the wildcard takes IPv4 too, it is taken to.
    const bool any_takes_ipv4 = any && (!listener.ipv6_only_known || !listener.ipv6_only);
    const bool mapped =
        StartsWith(listener, kMappedIpv4Loopback, 16) || StartsWith(listener, kMappedIpv4Any, 16);
    return (ipv6 && (any || StartsWith(listener, kIpv6Loopback, 16))) ||
           (ipv4 && (any_takes_ipv4 || mapped));
}

// A /proc file read whole: such files say they are empty, so they are read to their end.
std::optional<std::string> ReadProcFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 65536> chunk;
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxProcTableBytes) {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

std::optional<std::vector<Listener>> ParseProcTable(std::string_view text, bool ipv6) {
    std::vector<Listener> listeners;
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line);
    std::istringstream names(line);
    std::string slot, local;
    if (!(names >> slot >> local) || slot != "sl" || local != "local_address") {
        return std::nullopt;
    }
    while (std::getline(lines, line)) {
        if (std::optional<Listener> listener = ParseLine(line, ipv6)) {
            listeners.push_back(*listener);
        }
    }
    return listeners;
}

std::optional<std::vector<Listener>> ListenersFromProcFile(const char* path, bool ipv6) {
    const std::optional<std::string> text = ReadProcFile(path);
    if (!text) {
        return std::nullopt;
    }
    return ParseProcTable(*text, ipv6);
}

std::optional<std::uint32_t> UidFromProcStatus(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, real;
        if (fields >> name >> real && name == "Uid:") {
            return ParseDecimal(real);
        }
    }
    return std::nullopt;
}

ListenerOwner OwnerAmong(const std::vector<Listener>& listeners, LoopbackFamily family,
                         std::uint16_t port, std::uint32_t own_uid) {
    bool any = false;
    for (const Listener& listener : listeners) {
        if (listener.port != port || !Reaches(listener, family)) {
            continue;
        }
        if (listener.uid != own_uid) {
            return ListenerOwner::kAnotherUser;
        }
        any = true;
    }
    return any ? ListenerOwner::kThisUser : ListenerOwner::kNobody;
}

std::optional<std::uint32_t> UidFromProcStatusFile(const char* path) {
    const std::optional<std::string> text = ReadProcFile(path);
    return text ? UidFromProcStatus(*text) : std::nullopt;
}

}  // namespace miravue::platform
