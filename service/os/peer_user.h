#pragma once
// Whether the other end of a loopback TCP connection belongs to the user the service runs as.
// Every user of a machine can reach 127.0.0.1; only the service's own user may be answered.

#include <string>

namespace miravue::player_service {

struct ConnectionEnds {
    std::string local_address;  // the service's end, as a literal IP
    int local_port = 0;
    std::string remote_address;  // the client's end
    int remote_port = 0;
};

enum class PeerUser { kSame, kOther, kUnknown };

PeerUser PeerUserOf(const ConnectionEnds& ends);

}  // namespace miravue::player_service
