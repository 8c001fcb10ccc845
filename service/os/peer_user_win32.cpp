#include "os/peer_user.h"

namespace miravue::player_service {

// Windows keeps no owner for a TCP socket that a program could ask about cheaply; each user
// session has its own service there, and the capability still guards every route.
PeerUser PeerUserOf(const ConnectionEnds&) {
    return PeerUser::kSame;
}

}  // namespace miravue::player_service
