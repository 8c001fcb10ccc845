#include "app/key_endpoint_owner.h"

#include "web/text.h"
#include "web/url_parts.h"

namespace miravue {

std::optional<LoopbackEndpoint> LoopbackEndpointOf(std::string_view url) {
    // The same cuts as the request routine's, so the check looks where the request goes.
    const Text host = UrlHost(url);
    const int port = UrlPort(url);
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    const auto portNumber = static_cast<std::uint16_t>(port);
    if (host == "127.0.0.1") {
        return LoopbackEndpoint{platform::LoopbackFamily::kIpv4, portNumber};
    }
    if (host == "localhost") {
        return LoopbackEndpoint{platform::LoopbackFamily::kBoth, portNumber};
    }
    return std::nullopt;
}

KeyEndpointCheck CheckKeyEndpoint(std::string_view url) {
    const std::optional<LoopbackEndpoint> endpoint = LoopbackEndpointOf(url);
    if (!endpoint) {
        return KeyEndpointCheck::kAsk;
    }
    switch (platform::LoopbackListenerOwner(endpoint->family, endpoint->port)) {
        case platform::ListenerOwner::kThisUser:
            return KeyEndpointCheck::kAsk;
        case platform::ListenerOwner::kNobody:
            return KeyEndpointCheck::kUnreachable;
        case platform::ListenerOwner::kAnotherUser:
            return KeyEndpointCheck::kForeign;
        case platform::ListenerOwner::kUnknown:
            break;
    }
    return KeyEndpointCheck::kUnverifiable;
}

}  // namespace miravue
