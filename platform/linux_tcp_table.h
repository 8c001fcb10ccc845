#pragma once
// The Linux kernel's listening TCP sockets, as /proc/net/tcp and tcp6 list them, and which of
// them a loopback connection reaches. Used by the Linux backend, and by the Windows backend
// where it runs under Wine on Linux. Standard C++ only, so that both can build it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/listener_owner.h"

namespace miravue::platform {

struct Listener {
    bool ipv6 = false;
    std::array<unsigned char, 16> address{};  // network order; IPv4 in the first 4 bytes
    std::uint16_t port = 0;
    std::uint32_t uid = 0;
    bool ipv6_only = false;        // an IPv6 socket that takes no IPv4 connection
    bool ipv6_only_known = false;  // /proc does not say: such a socket may take IPv4 too
};

// The listeners of the table file at `path` (/proc/net/tcp, or tcp6 with `ipv6`); no value
// when the file cannot be read.
std::optional<std::vector<Listener>> ListenersFromProcFile(const char* path, bool ipv6);

// The listeners of one /proc/net/tcp* file's text. Lines that do not read as a socket are
// skipped; a text that does not begin with the table's column names (an empty read, another
// file) is no table.
std::optional<std::vector<Listener>> ParseProcTable(std::string_view text, bool ipv6);

// The real uid on the "Uid:" line of a /proc/PID/status text; no value without one.
std::optional<std::uint32_t> UidFromProcStatus(std::string_view text);

// The same, of the status file at `path`; no value when it cannot be read.
std::optional<std::uint32_t> UidFromProcStatusFile(const char* path);

// Whose the listeners are that a connection to `family`'s loopback address at `port` may
// reach: the loopback address itself, the wildcard, and their IPv4-mapped IPv6 forms.
ListenerOwner OwnerAmong(const std::vector<Listener>& listeners, LoopbackFamily family,
                         std::uint16_t port, std::uint32_t own_uid);

}  // namespace miravue::platform
