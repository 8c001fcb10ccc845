// The kernel's socket diagnostics (the netlink interface that "ss" reads) tell the owner of
// the client's socket from the connection's four ends, in one exact look-up that any user may
// make; /proc/net/tcp, the fallback, lists the same owner but must be read whole.
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "os/peer_user.h"

namespace miravue::player_service {

namespace {

// An address in network byte order: the first 4 bytes for IPv4, all 16 for IPv6, with the family
// set to match.
struct Address {
    int family = 0;
    unsigned char bytes[16] = {};
};

// Tries IPv4 first, then IPv6; a text neither accepts gives nullopt, which PeerUserOf reports as
// kUnknown.
std::optional<Address> ParseAddress(const std::string& text) {
    Address address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes) == 1) {
        address.family = AF_INET;
        return address;
    }
    if (inet_pton(AF_INET6, text.c_str(), address.bytes) == 1) {
        address.family = AF_INET6;
        return address;
    }
    return std::nullopt;
}

// Asks the kernel's sock_diag interface for the one TCP socket whose source is the client's end
// and whose destination is the server's, and reads the owner's uid from the reply. Nullopt when
// the socket cannot be opened, the send or receive fails or times out, or the reply is not a
// diagnostic message.
std::optional<uid_t> OwnerByNetlink(const Address& client, int client_port, const Address& server,
                                    int server_port) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    // The answer comes at once or not at all; a request must not wait on it.
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<__u8>(client.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All bits set: the socket is matched in whatever TCP state it is in.
    message.request.idiag_states = ~0u;
    // The client's socket: its source is the client's end.
    message.request.id.idiag_sport = htons(static_cast<std::uint16_t>(client_port));
    message.request.id.idiag_dport = htons(static_cast<std::uint16_t>(server_port));
    // The id fields hold 16 bytes; an IPv4 address fills only the first 4, and the rest stays zero
    // from the value-initialised message.
    const size_t length = client.family == AF_INET ? 4 : 16;
    std::memcpy(message.request.id.idiag_src, client.bytes, length);
    std::memcpy(message.request.id.idiag_dst, server.bytes, length);
    // No cookie is known, so the kernel matches by the four ends alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> owner;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        // An answer shorter than a netlink header cannot be read at all.
        if (got >= static_cast<ssize_t>(sizeof(nlmsghdr))) {
            const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
            // An error answer has another type and is skipped; the length checks keep the read of
            // idiag_uid inside the bytes received.
            if (NLMSG_OK(header, static_cast<unsigned>(got)) &&
                header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
            }
        }
    }
    ::close(fd);
    return owner;
}

// "0100007F:1F90" as /proc/net/tcp writes an IPv4 end; IPv6 ends are four such words.
std::string ProcEnd(const Address& address, int port) {
    std::string text;
    const size_t words = address.family == AF_INET ? 1 : 4;
    for (size_t w = 0; w < words; ++w) {
        std::uint32_t word = 0;
        std::memcpy(&word, address.bytes + 4 * w, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", word);
        text += hex;
    }
    char port_hex[6];
    // The port is in host order, four hex digits: 8080 gives :1F90.
    std::snprintf(port_hex, sizeof port_hex, ":%04X", port & 0xFFFF);
    return text + port_hex;
}

// Reads the client's row from the kernel's TCP table: in that row the local end is the client's
// and the remote end the server's. The first matching line gives its uid; an unreadable file or no
// match gives nullopt.
std::optional<uid_t> OwnerByProc(const Address& client, int client_port, const Address& server,
                                 int server_port) {
    std::ifstream table(client.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    const std::string local = ProcEnd(client, client_port);
    const std::string remote = ProcEnd(server, server_port);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_end, remote_end, state, queues, timer, retransmits;
        uid_t uid = 0;
        // The uid is the eighth column, after the slot, both ends, the state, the queue sizes, the
        // timer and the retransmit count.
        if (fields >> slot >> local_end >> remote_end >> state >> queues >> timer >> retransmits >>
                uid &&
            local_end == local && remote_end == remote) {
            return uid;
        }
    }
    return std::nullopt;
}

}  // namespace

// remote_address is the client and local_address the service; the client's socket is looked up by
// its own ends, so the client is passed first.
PeerUser PeerUserOf(const ConnectionEnds& ends) {
    const auto client = ParseAddress(ends.remote_address);
    const auto server = ParseAddress(ends.local_address);
    // Both look-ups need the two ends in one family and one table.
    if (!client || !server || client->family != server->family) {
        return PeerUser::kUnknown;
    }
    std::optional<uid_t> owner =
        OwnerByNetlink(*client, ends.remote_port, *server, ends.local_port);
    // The proc table is read only when the netlink look-up gave nothing.
    if (!owner) {
        owner = OwnerByProc(*client, ends.remote_port, *server, ends.local_port);
    }
    if (!owner) {
        return PeerUser::kUnknown;
    }
    // The owner is compared with the real uid of the service process.
    return *owner == ::getuid() ? PeerUser::kSame : PeerUser::kOther;
}

}  // namespace miravue::player_service
