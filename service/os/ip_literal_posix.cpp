/*
 * Hands the text to inet_pton; with no caller's buffer the bytes go to a scratch array and are
 * dropped.
 */
#include <arpa/inet.h>

#include "os/ip_literal.h"

namespace miravue::player_service {

bool SystemReadsIpLiteral(const std::string& text, bool v6, unsigned char* bytes) {
    unsigned char address[16];
    return inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes != nullptr ? bytes : address) ==
           1;
}

}  // namespace miravue::player_service
