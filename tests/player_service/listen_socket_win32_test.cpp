// The service on Winsock: the port stays ours alone, and the key endpoint answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "player_service.h"

namespace miravue::player_service {
namespace {

// httplib's Windows default (SO_REUSEADDR) would let this second bind succeed and steal the
// first service's connections.
TEST(ListenSocketWin32Test, SecondServiceOnTheSamePortIsRefusedAsInUse) {
    PlayerService first("");
    const int port = first.BindAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    PlayerService second("");
    std::string error;
    EXPECT_FALSE(second.Bind("127.0.0.1", port, error));
    EXPECT_EQ(error, "port " + std::to_string(port) + " on 127.0.0.1 is already in use");
}

TEST(ListenSocketWin32Test, ServesTheKeyEndpointOverLoopback) {
    PlayerService service("");
    const int port = service.BindAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread server([&service] { service.Run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!service.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    httplib::Client client("127.0.0.1", port);
    const auto result = client.Get("/key");
    service.Stop();
    server.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "http://127.0.0.1:" + std::to_string(port) + "/play?u=");
}

}  // namespace
}  // namespace miravue::player_service
