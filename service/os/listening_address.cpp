// The same socket calls on both systems: httplib brings each one's socket headers.
#include <httplib.h>

#include "os/listen_socket.h"

namespace miravue::player_service {

// Reads the socket's bound address with getsockname, so it works on a socket this process did not
// bind itself.
bool ListeningAddress(socket_t sock, std::string& host, int& port, std::string& error) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    char text[INET6_ADDRSTRLEN] = {};
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // getsockname leaves its error where LastBindFailure reads it, so that reason describes
        // this failure.
        error = "cannot read the passed socket's address: " + LastBindFailure().reason;
        return false;
    }
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
        host = text;
        // The port is stored in network byte order.
        port = ntohs(ipv4.sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
        // Brackets let the caller append ":port" as in a URL, e.g. [::1]:8080.
        host = std::string("[") + text + "]";
        port = ntohs(ipv6.sin6_port);
        return true;
    }
    // A Unix-domain socket, for one, ends up here.
    error = "the passed socket is not an IP socket";
    return false;
}

}  // namespace miravue::player_service
