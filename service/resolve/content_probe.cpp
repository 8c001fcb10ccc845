#include "resolve/content_probe.h"

#include <httplib.h>

#include "fetch/http_url.h"
#include "fetch/outbound_client.h"

namespace miravue::player_service {

ProbeResult ProbeMedia(const std::string& url, std::chrono::milliseconds timeout) {
    ProbeResult result;
    const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    if (!parsed) {
        result.error = "not an http or https address";
        return result;
    }
    httplib::Client client = MakeOutboundClient(*parsed, timeout, timeout);
    const httplib::Headers headers = {{"Range", "bytes=0-0"}, {"Accept-Encoding", "identity"}};
    const auto answer = client.Get(
        parsed->target.c_str(), headers,
        [&result](const httplib::Response& response) {
            result.reached = true;
            result.status = response.status;
            result.content_type = response.get_header_value("Content-Type");
            return false;  // the headers are all we wanted
        },
        [](const char*, size_t) { return false; });
    if (!result.reached) {
        result.error = DescribeClientError(answer.error());
    }
    return result;
}

}  // namespace miravue::player_service
