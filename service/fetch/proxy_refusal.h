#pragma once
// What the service's forward proxy refused a helper run, for the words the user is told.

#include <string>

namespace miravue::player_service {

enum class ProxyRefusalKind {
    kInternal,   // this machine or its network, which the copied address did not name
    kOtherSite,  // another site than the copied one, in a run with the user's cookies
};

struct ProxyRefusal {
    ProxyRefusalKind kind;
    std::string host;
};

}  // namespace miravue::player_service
