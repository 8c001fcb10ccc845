/*
 * Checks that the address parses as http or https, then asks FetchHead for it with a one-byte
 * Range and identity encoding. The answer's reach, status, type and error are copied into
 * ProbeResult unchanged.
 */
#include "resolve/content_probe.h"

#include "common/i18n/translate.h"
#include "fetch/guarded_fetch.h"
#include "fetch/http_url.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

ProbeResult ProbeMedia(const std::string& url, const PinnedHost& users_host,
                       std::chrono::milliseconds timeout) {
    ProbeResult result;
    const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    // An unparsable address is never fetched: reached stays false, status stays 0, and the error
    // is marked for translation.
    if (!parsed) {
        result.error = N_("not an http or https address");
        return result;
    }
    const HeadAnswer answer = FetchHead(
        url, {{"Range", "bytes=0-0"}, {"Accept-Encoding", "identity"}}, users_host, timeout);
    result.reached = answer.reached;
    result.status = answer.status;
    result.content_type = answer.content_type;
    result.error = answer.error;
    return result;
}

}  // namespace miravue::player_service
