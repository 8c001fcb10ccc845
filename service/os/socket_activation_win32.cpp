#include "os/socket_activation.h"

namespace miravue::player_service {

// Windows hands no listening sockets to the programs it starts: the service is started at
// logon and listens itself.
PassedSocket TakePassedSocket() {
    return {};
}

}  // namespace miravue::player_service
