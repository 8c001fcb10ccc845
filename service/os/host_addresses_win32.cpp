/*
 * Resolves a host name through Winsock's getaddrinfo and writes each address it returns back as
 * numeric text.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "os/host_addresses.h"

namespace miravue::player_service {

std::vector<std::string> AddressesOf(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), text,
                        sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
            addresses.emplace_back(text);
        }
    }
    // Only reached after a successful look-up; a failed one returns before there is a list to
    // free.
    freeaddrinfo(found);
    return addresses;
}

}  // namespace miravue::player_service
