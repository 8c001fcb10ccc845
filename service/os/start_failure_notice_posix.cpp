#include "os/start_failure_notice.h"

namespace miravue::player_service {

// A session's services on Linux are started by the user's service manager, whose journal keeps
// what went to stderr; there is no desktop message to add.
void ShowStartFailureNotice(const std::string&) {}

}  // namespace miravue::player_service
