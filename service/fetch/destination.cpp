#include "fetch/destination.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/i18n/translate.h"
#include "os/ip_literal.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

std::string_view WithoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

bool IsInternalIpv4(const std::array<unsigned char, 16>& a) {
    return a[0] == 0 ||                                // "this network"
           a[0] == 10 ||                               // private
           a[0] == 127 ||                              // loopback
           (a[0] == 100 && (a[1] & 0xC0) == 64) ||     // carrier-grade NAT
           (a[0] == 169 && a[1] == 254) ||             // link-local
           (a[0] == 172 && (a[1] & 0xF0) == 16) ||     // private
           (a[0] == 192 && a[1] == 0 && a[2] == 0) ||  // protocol assignments
           (a[0] == 192 && a[1] == 168) ||             // private
           (a[0] == 198 && (a[1] & 0xFE) == 18) ||     // benchmarking
           a[0] >= 224;                                // multicast, reserved, broadcast
}

}  // namespace

bool IsInternalAddress(std::string_view ip_literal) {
    const std::string_view text = WithoutBrackets(ip_literal);
    std::array<unsigned char, 16> bytes{};
    if (IsIpv4Literal(text)) {
        ParseIpLiteral(text, bytes.data());
        return IsInternalIpv4(bytes);
    }
    if (!IsIpv6Literal(text)) {
        return true;
    }
    ParseIpLiteral(text, bytes.data());
    const bool all_zero_but_last =
        std::all_of(bytes.begin(), bytes.end() - 1, [](unsigned char b) { return b == 0; });
    if (all_zero_but_last && (bytes[15] == 0 || bytes[15] == 1)) {
        return true;  // unspecified, loopback
    }
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is judged as the IPv4 address it is.
    const bool mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (mapped) {
        std::array<unsigned char, 16> v4{};
        std::copy(bytes.begin() + 12, bytes.end(), v4.begin());
        return IsInternalIpv4(v4);
    }
    return (bytes[0] & 0xFE) == 0xFC ||                        // unique local
           (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) ||  // link-local
           bytes[0] == 0xFF;                                   // multicast
}

bool MayFetchFrom(std::string_view host, std::string_view address, const PinnedHost& users_host) {
    if (!IsInternalAddress(address)) {
        return true;
    }
    if (!users_host.Names(host)) {
        return false;
    }
    const std::string wanted = ComparableHost(address);
    const std::vector<std::string> pinned = users_host.Addresses();
    return std::any_of(pinned.begin(), pinned.end(),
                       [&](const std::string& pin) { return ComparableHost(pin) == wanted; });
}

CheckedDestination CheckDestination(std::string_view host, const PinnedHost& users_host,
                                    const HostResolver& resolve) {
    CheckedDestination checked;
    const std::string name = ComparableHost(host);
    const std::vector<std::string> addresses =
        users_host.Names(name) ? users_host.Addresses() : resolve(name);
    if (addresses.empty()) {
        checked.error = Fill(N_("the host name {0} could not be resolved"), {host});
        return checked;
    }
    for (const std::string& address : addresses) {
        if (MayFetchFrom(name, address, users_host)) {
            checked.address = address;
            return checked;
        }
    }
    checked.refused = true;
    checked.error = Fill(N_("the media server's address ({0}) is on this machine or its local "
                            "network, which the copied address did not name"),
                         {host});
    return checked;
}

}  // namespace miravue::player_service
