// The real yt-dlp, reading pages of local servers through the service's guard. Its names
// resolve through the guard's seam ("video.test" to a public-looking address that the guard's
// dialler routes to a local server), so the guard judges them as it would the internet's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "resolve/ytdlp_resolver.h"
#include "support/local_server.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

constexpr const char* kPublic = "203.0.113.10";

bool HaveYtDlp() {
    return std::system("command -v yt-dlp >/dev/null 2>&1") == 0;
}

class YtDlpGuardTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!HaveYtDlp()) {
            GTEST_SKIP() << "needs yt-dlp on PATH";
        }
        internal_.server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++internal_requests_;
            response.set_content("internal", "video/mp4");
        });
        internal_port_ = internal_.Start();
        ASSERT_GT(internal_port_, 0);
        site_.server.Get(
            "/to-internal", [this](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("http://127.0.0.1:" + std::to_string(internal_port_) +
                                      "/secret.mp4");
            });
        site_.server.Get("/film.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><head><title>Film</title></head><body>"
                "<video src=\"/film.mp4\" type=\"video/mp4\"></video></body></html>",
                "text/html");
        });
        site_.server.Get("/film.mp4", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1024, 'v'), "video/mp4");
        });
        site_port_ = site_.Start();
        ASSERT_GT(site_port_, 0);
    }

    YtDlpSettings Settings() {
        YtDlpSettings settings;
        settings.timeout = std::chrono::seconds(60);
        settings.proxy_seams.resolve = [](const std::string& host) {
            return host == "video.test" ? std::vector<std::string>{kPublic}
                                        : std::vector<std::string>{host};
        };
        settings.proxy_seams.route = [this](const ProxyEndpoint& checked) {
            return checked.address == kPublic ? ProxyEndpoint{"127.0.0.1", site_port_} : checked;
        };
        return settings;
    }

    LocalServer internal_;  // a service of this machine's that no page may reach through yt-dlp
    std::atomic<int> internal_requests_{0};
    int internal_port_ = 0;
    LocalServer site_;
    int site_port_ = 0;
};

TEST_F(YtDlpGuardTest, APageReadThroughTheGuardPlays) {
    YtDlpResolver resolver(Settings());
    const Resolution resolution = resolver.Resolve("http://video.test/film.html");
    ASSERT_TRUE(resolution.ok) << resolution.error << " / " << resolution.details;
    EXPECT_EQ(resolution.media.url, "http://video.test/film.mp4");
}

TEST_F(YtDlpGuardTest, ARedirectToAnInternalServerIsRefusedAndSaidSo) {
    YtDlpResolver resolver(Settings());
    const Resolution resolution = resolver.Resolve("http://video.test/to-internal");
    EXPECT_FALSE(resolution.ok);
    EXPECT_THAT(resolution.error, HasSubstr("the page sent the player to 127.0.0.1"));
    EXPECT_THAT(resolution.error, HasSubstr("local network"));
    EXPECT_EQ(internal_requests_, 0);
}

// The user's own host may be internal, but only where its name first led.
TEST_F(YtDlpGuardTest, TheUsersOwnInternalHostIsReadAtItsPinnedAddress) {
    YtDlpResolver resolver(Settings());
    const PinnedHost users_host("127.0.0.1");
    const Resolution resolution = resolver.ResolveOnUsersHost(
        "http://127.0.0.1:" + std::to_string(internal_port_) + "/page.html", users_host);
    // The server answers with no page yt-dlp can read; it was asked, and nothing was refused.
    EXPECT_GT(internal_requests_, 0);
    EXPECT_THAT(resolution.error, testing::Not(HasSubstr("the page sent the player")));
}

}  // namespace
}  // namespace miravue::player_service
