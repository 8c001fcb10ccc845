// The service on Winsock, as Windows users get it: the port stays ours alone, the key endpoint
// and the page answer, and links that need a Linux-only engine say where they play.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "http/player_service.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

constexpr const char* kElsewhere =
    "needs the Linux player service, or a player service given at build time";

// httplib's Windows default (SO_REUSEADDR) would let this second bind succeed and steal the
// first service's connections.
TEST(PlayerServiceWin32Test, SecondServiceOnTheSamePortIsRefusedAsInUse) {
    PlayerService first(ServiceSettings{});
    const int port = first.BindAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    PlayerService second(ServiceSettings{});
    std::string error;
    EXPECT_FALSE(second.Bind("127.0.0.1", port, error));
    EXPECT_EQ(error, "port " + std::to_string(port) + " on 127.0.0.1 is already in use");
}

// A service with this build's engines on a loopback port, serving on its own thread.
class ServedTest : public testing::Test {
  protected:
    void SetUp() override {
        port_ = service_.BindAnyPort("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { service_.Run(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!service_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(service_.is_running());
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }

    // The program's own load of /play; its page's token, when it made one.
    httplib::Result Play(const std::string& encoded_address) {
        // In English: the machine's own language (Wine's, from the locale) would be used else.
        return client_->Get("/play?k=" + service_.capability().secret() + "&u=" + encoded_address,
                            {{"Accept-Language", "en"}});
    }
    std::string PageToken(const std::string& encoded_address) {
        const auto page = Play(encoded_address);
        const std::string meta = "<meta name=\"miravue-page\" content=\"";
        const size_t at = page ? page->body.find(meta) : std::string::npos;
        return at == std::string::npos ? "" : page->body.substr(at + meta.size(), 32);
    }
    void TearDown() override {
        service_.Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    PlayerService service_{ServiceSettings{}};
    int port_ = 0;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServedTest, KeyAnswersItsOwnPlayPrefix) {
    const auto result = client_->Get("/key");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "http://127.0.0.1:" + std::to_string(port_) +
                                "/play?k=" + service_.capability().secret() + "&u=");
}

TEST_F(ServedTest, PageOfAnMp4IsAPlainVideoWithItsScript) {
    const auto result = Play("http%3A%2F%2F127.0.0.1%3A9%2Fa.mp4");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_THAT(result->body, HasSubstr("<video"));
    // The page names its script with a fingerprint of the script's bytes.
    constexpr std::string_view kScriptSource = "src=\"/page/player.js";
    const size_t source = result->body.find(kScriptSource);
    ASSERT_NE(source, std::string::npos);
    const size_t begin = source + std::string_view("src=\"").size();
    const std::string path = result->body.substr(begin, result->body.find('"', begin) - begin);
    const auto script = client_->Get(path);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_FALSE(script->body.empty());
}

TEST_F(ServedTest, WebPageLinkSaysWhereItPlays) {
    const std::string page = PageToken("http%3A%2F%2F127.0.0.1%3A9%2Fwatch.html");
    const auto result =
        client_->Get("/resolve", {{"X-Miravue-Page", page}, {"Accept-Language", "en"}});
    ASSERT_TRUE(result);
    EXPECT_THAT(result->body, HasSubstr("\"ok\":false"));
    EXPECT_THAT(result->body, HasSubstr(kElsewhere));
}

TEST_F(ServedTest, MagnetLinkSaysWhereItPlays) {
    const auto result =
        Play("magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567");
    ASSERT_TRUE(result);
    EXPECT_THAT(result->body, HasSubstr(">0123456789abcdef0123456789abcdef01234567</code>"));
    EXPECT_THAT(result->body, HasSubstr(std::string("Playing a magnet link ") + kElsewhere));
}

}  // namespace
}  // namespace miravue::player_service
