// inet_pton came with Vista; older headers hide it.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include "os/ip_literal.h"

namespace miravue::player_service {

bool SystemReadsIpLiteral(const std::string& text, bool v6, unsigned char* bytes) {
    unsigned char address[16];
    return inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes != nullptr ? bytes : address) ==
           1;
}

}  // namespace miravue::player_service
