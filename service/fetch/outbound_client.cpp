/*
 * Builds the library clients that outbound requests use, all with the same timeouts and user agent
 * and no URL encoding of their own, and turns the library's error codes into words for the page.
 */
#include "fetch/outbound_client.h"

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

httplib::Client MakeOutboundClient(const HttpUrl& url, std::chrono::milliseconds connect_timeout,
                                   std::chrono::milliseconds read_timeout) {
    httplib::Client client(url.Origin());
    client.set_connection_timeout(connect_timeout);
    client.set_read_timeout(read_timeout);
    // The connect timeout also serves as the write timeout.
    client.set_write_timeout(connect_timeout);
    // ClientFor turns this off again for guarded hops.
    client.set_follow_location(true);
    client.set_url_encode(false);  // ParseHttpUrl escaped the target already
    client.set_default_headers({{"User-Agent", kOutboundUserAgent}});
    return client;
}

std::string DescribeClientError(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return N_("the connection was refused or the host is unreachable");
        case httplib::Error::ConnectionTimeout:
            return N_("the connection timed out");
        case httplib::Error::Read:
            // The library reports a server that hung up and one that stayed silent alike.
            return N_("the server closed the connection or sent no answer in time");
        case httplib::Error::ExceedRedirectCount:
            return N_("too many redirects");
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
        case httplib::Error::SSLLoadingCerts:
            return N_("a secure connection could not be made");
        default:
            // Errors with no sentence of their own show the library's name for the error.
            return Fill(N_("the request failed ({0})"), {httplib::to_string(error)});
    }
}

}  // namespace miravue::player_service
