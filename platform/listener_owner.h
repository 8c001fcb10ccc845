#pragma once
// Whose program listens on a loopback TCP port. Every user of a machine may listen on
// 127.0.0.1, so a port the program expects its own user's service on can be held by another
// user's program, which would then receive what the program sends there.

#include <cstdint>

namespace miravue::platform {

// The loopback addresses a connection may be made to.
enum class LoopbackFamily {
    kIpv4,  // 127.0.0.1
    kIpv6,  // ::1
    kBoth,  // a name such as "localhost", which may resolve to either
};

enum class ListenerOwner {
    kThisUser,     // every listener a connection could reach is a program of this user
    kAnotherUser,  // at least one belongs to another user (or to the system)
    kNobody,       // nothing listens there: a connection is refused
    kUnknown,      // the system would not say
};

// Looks at the TCP listeners that a connection to the loopback address of `family` and
// `port` could reach: those bound to the loopback address itself and those bound to the
// wildcard address of that family (an IPv6 wildcard that also takes IPv4 counts for IPv4).
ListenerOwner LoopbackListenerOwner(LoopbackFamily family, std::uint16_t port);

}  // namespace miravue::platform
