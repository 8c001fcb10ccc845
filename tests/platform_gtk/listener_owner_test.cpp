// Whose a loopback listener is, asked of the running kernel about sockets the test makes,
// and the matching rules on their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux_tcp_table.h"
#include "platform/listener_owner.h"

namespace miravue::platform {
namespace {

const char* Name(ListenerOwner owner) {
    switch (owner) {
        case ListenerOwner::kThisUser:
            return "this user";
        case ListenerOwner::kAnotherUser:
            return "another user";
        case ListenerOwner::kNobody:
            return "nobody";
        case ListenerOwner::kUnknown:
            break;
    }
    return "unknown";
}

}  // namespace

// Found by GoogleTest beside the enum, so that a failure names the owner.
void PrintTo(ListenerOwner owner, std::ostream* out);
void PrintTo(ListenerOwner owner, std::ostream* out) {
    *out << Name(owner);
}

namespace {

// A TCP socket of the test, bound to an address and an ephemeral port, listening or not.
class TestSocket {
  public:
    TestSocket(int family, const char* address, bool listen, bool ipv6_only = false)
        : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            return;
        }
        if (family == AF_INET6) {
            const int only = ipv6_only ? 1 : 0;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        }
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &in->sin_addr);
            length = sizeof *in;
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &in6->sin6_addr);
            length = sizeof *in6;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
            (listen && ::listen(fd_, 4) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            return;
        }
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
    ~TestSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    std::uint16_t port() const { return port_; }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

struct OwnListenerCase {
    const char* name;
    int family;
    const char* address;
    bool ipv6_only;
    ListenerOwner ipv4;  // what a connection to 127.0.0.1 meets
    ListenerOwner ipv6;  // to ::1
};

void PrintTo(const OwnListenerCase& param, std::ostream* out) {
    *out << param.name;
}

class OwnListenerTest : public ::testing::TestWithParam<OwnListenerCase> {};

TEST_P(OwnListenerTest, TheKernelNamesThisUser) {
    const TestSocket socket(GetParam().family, GetParam().address, true, GetParam().ipv6_only);
    if (socket.port() == 0) {
        GTEST_SKIP() << "cannot listen on " << GetParam().address << " here";
    }
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kIpv4, socket.port()), GetParam().ipv4);
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kIpv6, socket.port()), GetParam().ipv6);
    const ListenerOwner both =
        GetParam().ipv4 == ListenerOwner::kThisUser ? GetParam().ipv4 : GetParam().ipv6;
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kBoth, socket.port()), both);
}

constexpr ListenerOwner kOwn = ListenerOwner::kThisUser;
constexpr ListenerOwner kNone = ListenerOwner::kNobody;

INSTANTIATE_TEST_SUITE_P(
    Listeners, OwnListenerTest,
    ::testing::Values(
        OwnListenerCase{"Ipv4Loopback", AF_INET, "127.0.0.1", false, kOwn, kNone},
        OwnListenerCase{"Ipv4Any", AF_INET, "0.0.0.0", false, kOwn, kNone},
        OwnListenerCase{"Ipv6AnyDualStack", AF_INET6, "::", false, kOwn, kOwn},
        OwnListenerCase{"Ipv6AnyOnly", AF_INET6, "::", true, kNone, kOwn},
        OwnListenerCase{"Ipv6Loopback", AF_INET6, "::1", true, kNone, kOwn},
        OwnListenerCase{"Ipv4MappedLoopback", AF_INET6, "::ffff:127.0.0.1", false, kOwn, kNone},
        // Another loopback address is not where the program connects.
        OwnListenerCase{"OtherLoopbackAddress", AF_INET, "127.0.0.2", false, kNone, kNone}),
    [](const ::testing::TestParamInfo<OwnListenerCase>& param) { return param.param.name; });

TEST(ListenerOwnerTest, ABoundSocketThatDoesNotListenIsNobody) {
    // It holds the port, so no other test's listener can take it meanwhile.
    const TestSocket socket(AF_INET, "127.0.0.1", false);
    ASSERT_NE(socket.port(), 0);
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kBoth, socket.port()), kNone);
}

TEST(ListenerOwnerTest, ProcTableListsTheSameListenerWithItsOwner) {
    const TestSocket socket(AF_INET, "127.0.0.1", true);
    ASSERT_NE(socket.port(), 0);
    const std::optional<std::vector<Listener>> table =
        ListenersFromProcFile("/proc/net/tcp", false);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(OwnerAmong(*table, LoopbackFamily::kIpv4, socket.port(), ::getuid()), kOwn);
    EXPECT_EQ(OwnerAmong(*table, LoopbackFamily::kIpv4, socket.port(), ::getuid() + 1),
              ListenerOwner::kAnotherUser);
}

// A listener of another uid needs a second user: as root the test makes one of "nobody".
// Without root no other user can be had (a user namespace maps its root back to the caller's
// own uid, so the kernel still names the caller).
class ForeignListener {
  public:
    ForeignListener() {
        int ready[2];
        if (::geteuid() != 0 || ::pipe(ready) != 0 || ::pipe(hold_) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(hold_[1]);
            RunChild(ready[1], hold_[0]);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        if (::read(ready[0], &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_)) {
            port_ = 0;
        }
        ::close(ready[0]);
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;
    ~ForeignListener() {
        if (child_ > 0) {
            ::close(hold_[1]);  // the child listens until this end closes
            ::waitpid(child_, nullptr, 0);
        }
    }
    std::uint16_t port() const { return port_; }

  private:
    [[noreturn]] static void RunChild(int ready, int hold) {
        constexpr uid_t kNobody = 65534;
        std::uint16_t port = 0;
        if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            const TestSocket socket(AF_INET, "127.0.0.1", true);
            port = socket.port();
            (void)::write(ready, &port, sizeof port);
            char byte;
            (void)::read(hold, &byte, 1);
        } else {
            (void)::write(ready, &port, sizeof port);
        }
        ::_exit(0);
    }

    pid_t child_ = -1;
    int hold_[2] = {-1, -1};
    std::uint16_t port_ = 0;
};

TEST(ListenerOwnerTest, AnotherUsersListenerIsAnotherUser) {
    const ForeignListener foreign;
    if (foreign.port() == 0) {
        GTEST_SKIP() << "a second user's listener needs root";
    }
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kIpv4, foreign.port()),
              ListenerOwner::kAnotherUser);
    EXPECT_EQ(LoopbackListenerOwner(LoopbackFamily::kBoth, foreign.port()),
              ListenerOwner::kAnotherUser);
}

// The /proc table as the kernel writes it (little-endian words), parsed and matched.
constexpr char kProcTable[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:43E4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 11\n"
    "   1: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001 0 12\n"
    "   2: 0100007F:0051 0100007F:C000 01 00000000:00000000 00:00000000 00000000  1001 0 13\n"
    "   3: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001 0 14\n"
    "   4: 0100007F:0052 00000000:0000 0A\n";

TEST(ProcTableTest, ReadsTheRealUidOfAStatus) {
    EXPECT_EQ(UidFromProcStatus("Name:\tx\nUmask:\t0022\nUid:\t1000\t1001\t1000\t1000\n"),
              std::optional<std::uint32_t>(1000));
    EXPECT_EQ(UidFromProcStatus("Name:\tx\nUid:\tnone\n"), std::nullopt);
    EXPECT_EQ(UidFromProcStatus(""), std::nullopt);
}

TEST(ProcTableTest, ReadsListeningSocketsAndSkipsTheRest) {
    const std::optional<std::vector<Listener>> parsed = ParseProcTable(kProcTable, false);
    ASSERT_TRUE(parsed.has_value());
    const std::vector<Listener>& table = *parsed;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].port, 17380);
    EXPECT_EQ(table[0].uid, 1000u);
    EXPECT_EQ(std::vector<unsigned char>(table[0].address.begin(), table[0].address.begin() + 4),
              (std::vector<unsigned char>{127, 0, 0, 1}));
    EXPECT_EQ(table[1].port, 80);
    EXPECT_EQ(table[1].uid, 1001u);
}

TEST(ProcTableTest, WhatIsNoTableIsNoAnswer) {
    // An empty read must not pass for "nobody listens".
    EXPECT_EQ(ParseProcTable("", false), std::nullopt);
    EXPECT_EQ(ParseProcTable("Name:\tx\nUid:\t0\n", false), std::nullopt);
}

struct MatchCase {
    const char* name;
    std::vector<Listener> listeners;
    LoopbackFamily family;
    ListenerOwner owner;
};

void PrintTo(const MatchCase& param, std::ostream* out) {
    *out << param.name;
}

Listener Make(int family, std::vector<unsigned char> address, std::uint32_t uid,
              bool ipv6_only_known = true, bool ipv6_only = false) {
    Listener listener;
    listener.ipv6 = family == AF_INET6;
    std::memcpy(listener.address.data(), address.data(), address.size());
    listener.port = 17380;
    listener.uid = uid;
    listener.ipv6_only_known = ipv6_only_known;
    listener.ipv6_only = ipv6_only;
    return listener;
}

constexpr std::uint32_t kMe = 1000;
constexpr std::uint32_t kOther = 1001;
const std::vector<unsigned char> kAny6(16, 0);

class OwnerAmongTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(OwnerAmongTest, AnyForeignListenerReachedMakesItForeign) {
    EXPECT_EQ(OwnerAmong(GetParam().listeners, GetParam().family, 17380, kMe), GetParam().owner);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OwnerAmongTest,
    ::testing::Values(
        MatchCase{"OwnBesideForeignWildcard",
                  {Make(AF_INET, {127, 0, 0, 1}, kMe), Make(AF_INET6, kAny6, kOther)},
                  LoopbackFamily::kIpv4,
                  ListenerOwner::kAnotherUser},
        MatchCase{"ForeignIpv6OnlyWildcardIsNotReachedOverIpv4",
                  {Make(AF_INET, {127, 0, 0, 1}, kMe), Make(AF_INET6, kAny6, kOther, true, true)},
                  LoopbackFamily::kIpv4,
                  kOwn},
        // /proc does not tell IPv6-only sockets apart: such a wildcard may take IPv4 too.
        MatchCase{"ForeignWildcardOfUnknownReachCounts",
                  {Make(AF_INET, {127, 0, 0, 1}, kMe), Make(AF_INET6, kAny6, kOther, false)},
                  LoopbackFamily::kIpv4,
                  ListenerOwner::kAnotherUser},
        MatchCase{"ForeignOnAnotherAddressIsNotReached",
                  {Make(AF_INET, {127, 0, 0, 1}, kMe), Make(AF_INET, {192, 168, 1, 2}, kOther)},
                  LoopbackFamily::kIpv4,
                  kOwn},
        MatchCase{"ForeignIpv6LoopbackCountsForLocalhost",
                  {Make(AF_INET, {127, 0, 0, 1}, kMe),
                   Make(AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, kOther)},
                  LoopbackFamily::kBoth,
                  ListenerOwner::kAnotherUser},
        MatchCase{"ForeignMappedIpv4Wildcard",
                  {Make(AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, kOther)},
                  LoopbackFamily::kIpv4,
                  ListenerOwner::kAnotherUser},
        MatchCase{"NoListeners", {}, LoopbackFamily::kBoth, kNone}),
    [](const ::testing::TestParamInfo<MatchCase>& param) { return param.param.name; });

}  // namespace
}  // namespace miravue::platform
