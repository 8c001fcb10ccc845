#include "http/request_guard.h"

#include <algorithm>

#include "common/i18n/translate.h"
#include "text/ascii.h"
#include "text/whole_number.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

std::vector<std::string> AllowedHosts(std::string_view bound_host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> hosts = {"127.0.0.1" + suffix, "localhost" + suffix};
    if (bound_host == "::1" || bound_host == "::") {
        hosts.push_back("[::1]" + suffix);
    }
    if (!bound_host.empty() && bound_host != "127.0.0.1" && bound_host != "0.0.0.0" &&
        bound_host != "::" && bound_host != "::1") {
        const bool v6 = bound_host.find(':') != std::string_view::npos;
        hosts.push_back((v6 ? "[" + std::string(bound_host) + "]" : std::string(bound_host)) +
                        suffix);
    }
    return hosts;
}

std::optional<Refusal> GuardRequest(const RequestFacts& request,
                                    const std::vector<std::string>& allowed_hosts) {
    const std::string host = AsciiLowered(request.host);
    if (std::find(allowed_hosts.begin(), allowed_hosts.end(), host) == allowed_hosts.end()) {
        // The foreign name is not repeated back: an answer says nothing a page could use.
        return Refusal{
            421, Fill(N_("This service answers only requests for {0}."), {allowed_hosts.front()})};
    }
    // A preflight is how another origin asks to send the page's header: never granted, and
    // never with an Access-Control-Allow-* field that could be read as a grant.
    if (request.method == "OPTIONS") {
        return Refusal{403, N_("This service answers no other origin's requests.")};
    }
    if (request.path.size() > kMaxRequestPath) {
        return Refusal{414, N_("No route of this service has so long a path.")};
    }
    // Only a playback event has a body, and always with its length: a body without one, or
    // a larger one, would have to be read before it could be refused.
    const bool posts_event = request.method == "POST" && request.path == "/event";
    if (!request.transfer_encoding.empty()) {
        return Refusal{posts_event ? 411 : 400, N_("A body must come with its Content-Length.")};
    }
    if (request.content_length) {
        const auto length = ParseWholeNumber(*request.content_length, 0, kMaxEventBody);
        if (!length) {
            return Refusal{413, N_("The body is larger than this service takes.")};
        }
        if (*length > 0 && !posts_event) {
            return Refusal{400, N_("This request takes no body.")};
        }
    } else if (posts_event) {
        return Refusal{411, N_("A body must come with its Content-Length.")};
    }
    if (request.authority == Authority::kPageToken && !request.holds_page) {
        return Refusal{403, N_("Only the Miravue program's own player page may ask this.")};
    }
    return std::nullopt;
}

}  // namespace miravue::player_service
