// Whose a loopback listener is, asked about sockets the test itself makes: on Windows through
// the TCP tables' owning process, under Wine through the Linux kernel's table.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "platform/listener_owner.h"

namespace {

namespace platform = miravue::platform;

// A TCP socket bound to 127.0.0.1 on an ephemeral port, listening or not.
class TestSocket {
  public:
    explicit TestSocket(bool listen) : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (socket_ == INVALID_SOCKET ||
            bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listen && ::listen(socket_, 4) != 0) ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
    ~TestSocket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    std::uint16_t port() const { return port_; }

  private:
    SOCKET socket_;
    std::uint16_t port_ = 0;
};

class ListenerOwnerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data_), 0); }
    void TearDown() override { WSACleanup(); }

  private:
    WSADATA data_{};
};

TEST_F(ListenerOwnerTest, OurOwnListenerIsThisUsers) {
    const TestSocket listener(true);
    ASSERT_NE(listener.port(), 0);
    EXPECT_EQ(platform::LoopbackListenerOwner(platform::LoopbackFamily::kIpv4, listener.port()),
              platform::ListenerOwner::kThisUser);
    EXPECT_EQ(platform::LoopbackListenerOwner(platform::LoopbackFamily::kBoth, listener.port()),
              platform::ListenerOwner::kThisUser);
}

TEST_F(ListenerOwnerTest, ABoundSocketThatDoesNotListenIsNobody) {
    const TestSocket bound(false);
    ASSERT_NE(bound.port(), 0);
    EXPECT_EQ(platform::LoopbackListenerOwner(platform::LoopbackFamily::kIpv4, bound.port()),
              platform::ListenerOwner::kNobody);
}

}  // namespace
