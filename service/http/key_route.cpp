#include "http/key_route.h"

#include <string>

#include "text/ascii.h"

namespace miravue::player_service {

void AnswerKey(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
               const PathParams&) {
    // The program reached us by the name in its Host line, so the page is there too. The guard
    // let only our own names through; the secret rides in the page's address, and the page
    // then carries it as a cookie.
    const std::string authority = AsciiLowered(request.get_header_value("Host"));
    response.set_content("http://" + authority + "/play?" + std::string(kCapabilityParameter) +
                             "=" + parts.capability.secret() + "&u=",
                         "text/plain; charset=utf-8");
}

}  // namespace miravue::player_service
