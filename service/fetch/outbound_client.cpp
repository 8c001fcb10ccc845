#include "fetch/outbound_client.h"

namespace miravue::player_service {

httplib::Client MakeOutboundClient(const HttpUrl& url, std::chrono::milliseconds connect_timeout,
                                   std::chrono::milliseconds read_timeout) {
    httplib::Client client(url.Origin());
    client.set_connection_timeout(connect_timeout);
    client.set_read_timeout(read_timeout);
    client.set_write_timeout(connect_timeout);
    client.set_follow_location(true);
    client.set_url_encode(false);  // ParseHttpUrl escaped the target already
    client.set_default_headers({{"User-Agent", kOutboundUserAgent}});
    return client;
}

std::string DescribeClientError(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "the connection was refused or the host is unreachable";
        case httplib::Error::ConnectionTimeout:
            return "the connection timed out";
        case httplib::Error::Read:
            // The library reports a server that hung up and one that stayed silent alike.
            return "the server closed the connection or sent no answer in time";
        case httplib::Error::ExceedRedirectCount:
            return "too many redirects";
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
        case httplib::Error::SSLLoadingCerts:
            return "a secure connection could not be made";
        default:
            return "the request failed (" + httplib::to_string(error) + ")";
    }
}

}  // namespace miravue::player_service
