// The kernel's socket diagnostics (the netlink interface that "ss" reads) list every
// listening TCP socket with its owner's uid, and any user may ask. /proc/net/tcp lists the
// same, and is read where the netlink family is not there (a kernel without inet_diag).
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gtk/unique_fd.h"
#include "platform/linux_tcp_table.h"
#include "platform/listener_owner.h"

namespace miravue::platform {
namespace {

// A dump normally ends in a few reads; a table that keeps coming past this many is not
// waited for (the program asks while the user waits for a play).
constexpr int kMaxReads = 1024;
constexpr std::uint32_t kSequence = 0x4d495256;  // "MIRV": answers to other requests are skipped

bool SendDumpRequest(int fd, int family) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = kSequence;
    message.request.sdiag_family = static_cast<__u8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                    sizeof kernel) == static_cast<ssize_t>(sizeof message);
}

// The IPv6-only flag among a socket's attributes; false when it is not there (IPv4).
// The pointers are not const: the kernel's macros cast to plain pointers.
bool Ipv6Only(nlmsghdr* header) {
    auto* message = static_cast<inet_diag_msg*>(NLMSG_DATA(header));
    auto left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
    // The attributes follow the message, each aligned by the kernel's own rules.
    auto* attribute =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(message) + NLMSG_ALIGN(sizeof *message));
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1) {
            return *static_cast<unsigned char*>(RTA_DATA(attribute)) != 0;
        }
    }
    return false;
}

enum class Batch { kMore, kDone, kFailed };

// Adds the listeners of one read to `table`.
Batch ReadBatch(char* data, ssize_t size, std::vector<Listener>& table) {
    auto left = static_cast<unsigned>(size);
    for (auto* header = reinterpret_cast<nlmsghdr*>(data); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_seq != kSequence) {
            continue;
        }
        if (header->nlmsg_type == NLMSG_DONE) {
            return Batch::kDone;
        }
        if (header->nlmsg_type == NLMSG_ERROR) {
            return Batch::kFailed;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            continue;
        }
        const auto* message = static_cast<inet_diag_msg*>(NLMSG_DATA(header));
        Listener listener;
        listener.ipv6 = message->idiag_family == AF_INET6;
        std::memcpy(listener.address.data(), message->id.idiag_src, listener.address.size());
        listener.port = ntohs(message->id.idiag_sport);
        listener.uid = message->idiag_uid;
        listener.ipv6_only = listener.ipv6 && Ipv6Only(header);
        listener.ipv6_only_known = true;
        table.push_back(listener);
    }
    return Batch::kMore;
}

std::optional<std::vector<Listener>> ListenersByNetlink(int family) {
    const UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    // The kernel answers at once or not at all; a play must not hang on it.
    const timeval wait{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (!SendDumpRequest(fd.get(), family)) {
        return std::nullopt;
    }
    std::vector<Listener> table;
    alignas(nlmsghdr) std::array<char, 32768> buffer;
    for (int reads = 0; reads < kMaxReads; ++reads) {
        const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            return std::nullopt;
        }
        switch (ReadBatch(buffer.data(), got, table)) {
            case Batch::kDone:
                return table;
            case Batch::kFailed:
                return std::nullopt;
            case Batch::kMore:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

ListenerOwner LoopbackListenerOwner(LoopbackFamily family, std::uint16_t port) {
    std::vector<Listener> all;
    // An IPv4 connection may reach an IPv6 wildcard listener, so both tables are read always.
    for (const int tableFamily : {AF_INET, AF_INET6}) {
        std::optional<std::vector<Listener>> table = ListenersByNetlink(tableFamily);
        if (!table) {
            table =
                ListenersFromProcFile(tableFamily == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6",
                                      tableFamily == AF_INET6);
        }
        if (!table) {
            return ListenerOwner::kUnknown;
        }
        all.insert(all.end(), table->begin(), table->end());
    }
    return OwnerAmong(all, family, port, ::getuid());
}

}  // namespace miravue::platform
