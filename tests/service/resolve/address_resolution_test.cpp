// From an address to what the page plays, with the page resolver and the page's embedded
// players faked: which one is asked, and what the page is told.
#include "resolve/address_resolution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace miravue::player_service {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::Pair;

// Knows some pages; records every page it was asked about, with the Referer it was given.
class KnownPages : public PageResolver {
  public:
    std::map<std::string, Resolution> pages;
    std::vector<std::pair<std::string, std::string>> asked;  // page, referer

    Resolution Resolve(const std::string& page_url) override {
        return ResolveEmbedded(page_url, "", std::chrono::seconds(30), PinnedHost());
    }
    Resolution ResolveEmbedded(const std::string& page_url, const std::string& referer,
                               std::chrono::milliseconds time_left, const PinnedHost&) override {
        asked.emplace_back(page_url, referer);
        // The page's budget is shared: no player gets more than what is left of it.
        EXPECT_LE(time_left, std::chrono::seconds(30));
        EXPECT_GT(time_left.count(), 0);
        const auto known = pages.find(page_url);
        if (known != pages.end()) {
            return known->second;
        }
        Resolution unsupported;
        unsupported.error = "Unsupported URL: " + page_url;
        return unsupported;
    }
    std::string Describe() override { return "known pages"; }
};

Resolution Playable(const std::string& url) {
    Resolution resolution;
    resolution.ok = true;
    resolution.media.url = url;
    resolution.media.type = {MediaKind::kVideo, "video/mp4"};
    resolution.media.headers = {{"Referer", "https://player.example/embed/1"},
                                {"User-Agent", "yt-dlp"}};
    return resolution;
}

ProbeResult NoProbe(const std::string&) {
    return ProbeResult{};
}

const std::string kPage = "https://news.example/story.html";

TEST(AddressResolverTest, APageWithoutVideoOfItsOwnPlaysItsEmbeddedPlayer) {
    KnownPages resolver;
    resolver.pages["https://player.example/embed/1"] = Playable("https://cdn.example/1.mp4");
    AddressResolver addresses(NoProbe, &resolver, [](const std::string&) {
        return std::vector<EmbeddedPlayer>{{"https://ads.example/frame", ""},
                                           {"https://player.example/embed/1", ""},
                                           {"https://player.example/embed/2", ""}};
    });
    const PlaySource source = addresses.Resolve(kPage);
    ASSERT_TRUE(source.ok) << source.error;
    EXPECT_EQ(source.url, "https://cdn.example/1.mp4");
    // Its media is asked for as the page that embeds the player would ask.
    EXPECT_THAT(source.headers, Contains(Pair("Referer", kPage)));
    EXPECT_THAT(source.headers, Not(Contains(Pair("Referer", "https://player.example/embed/1"))));
    EXPECT_THAT(source.resolver, HasSubstr("https://player.example/embed/1"));
    // The page first, then the players in order, each told the page; the one after is left.
    EXPECT_EQ(resolver.asked, (std::vector<std::pair<std::string, std::string>>{
                                  {kPage, ""},
                                  {"https://ads.example/frame", kPage},
                                  {"https://player.example/embed/1", kPage}}));
}

TEST(AddressResolverTest, WhenNoPlayerPlaysTheErrorNamesEachTried) {
    KnownPages resolver;
    AddressResolver addresses(NoProbe, &resolver, [](const std::string&) {
        return std::vector<EmbeddedPlayer>{
            {"https://player.example/embed/1", ""},
            {"http://127.0.0.1:8080/admin", "the media server's address is on this machine"}};
    });
    const PlaySource source = addresses.Resolve(kPage);
    EXPECT_FALSE(source.ok);
    EXPECT_EQ(source.error, "Unsupported URL: " + kPage);
    EXPECT_EQ(source.details,
              "embedded players tried: https://player.example/embed/1 (Unsupported URL: "
              "https://player.example/embed/1), http://127.0.0.1:8080/admin (the media "
              "server's address is on this machine)");
    // The refused one was never handed to the resolver.
    EXPECT_EQ(resolver.asked.size(), 2u);
}

TEST(AddressResolverTest, APageThatPlaysByItselfIsNotSearchedForPlayers) {
    KnownPages resolver;
    resolver.pages[kPage] = Playable("https://cdn.example/own.mp4");
    int searched = 0;
    AddressResolver addresses(NoProbe, &resolver, [&searched](const std::string&) {
        ++searched;
        return std::vector<EmbeddedPlayer>{};
    });
    const PlaySource source = addresses.Resolve(kPage);
    ASSERT_TRUE(source.ok);
    EXPECT_EQ(source.url, "https://cdn.example/own.mp4");
    EXPECT_EQ(searched, 0);
}

// An address that names no type: the page's resolution and the probe run at once. Each side
// waits for a sign from the other, bounded, so that code doing them one after the other fails
// rather than hangs.
class Meeting {
  public:
    void Say(const std::string& what) {
        std::lock_guard lock(mutex_);
        said_.push_back(what);
        changed_.notify_all();
    }
    bool Await(const std::string& what) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(said_.begin(), said_.end(), what) != said_.end();
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> said_;
};

class MeetingResolver : public PageResolver {
  public:
    explicit MeetingResolver(Meeting& meeting, bool wait_for_release)
        : meeting_(meeting), wait_for_release_(wait_for_release) {}
    Resolution Resolve(const std::string& page_url) override {
        meeting_.Say("resolving");
        if (wait_for_release_ && !meeting_.Await("released")) {
            return Resolution{};
        }
        return Playable(page_url + ".mp4");
    }
    std::string Describe() override { return "meeting"; }

  private:
    Meeting& meeting_;
    bool wait_for_release_;
};

const std::string kWatch = "https://video.example/watch?v=1";

TEST(AddressResolverTest, APageLinksResolutionStartsWithoutWaitingForTheProbe) {
    Meeting meeting;
    MeetingResolver resolver(meeting, /*wait_for_release=*/false);
    bool resolving_before_the_probe_answered = false;
    AddressResolver addresses(
        [&](const std::string&) {
            resolving_before_the_probe_answered = meeting.Await("resolving");
            return ProbeResult{true, 200, "text/html; charset=utf-8", ""};
        },
        &resolver);
    const PlaySource source = addresses.Resolve(kWatch);
    ASSERT_TRUE(source.ok) << source.error;
    EXPECT_EQ(source.url, kWatch + ".mp4");
    EXPECT_EQ(source.http_status, 200);
    EXPECT_TRUE(resolving_before_the_probe_answered);
}

TEST(AddressResolverTest, MediaTheProbeFindsIsNotHeldUpByThePagesResolution) {
    Meeting meeting;
    MeetingResolver resolver(meeting, /*wait_for_release=*/true);
    for (const auto& [answer, ok, error] :
         {std::tuple<ProbeResult, bool, std::string>{{true, 206, "video/mp4", ""}, true, ""},
          {{true, 404, "text/html", ""}, false, "HTTP 404"},
          {{false, 0, "", "connection refused"}, false, "could not be reached"}}) {
        PlaySource source;
        {
            AddressResolver addresses([&](const std::string&) { return answer; }, &resolver);
            source = addresses.Resolve(kWatch);
            // Answered while the page's resolution still waits; it is let go only now, and the
            // resolver waits for it before it goes.
            meeting.Say("released");
        }
        EXPECT_EQ(source.ok, ok);
        EXPECT_EQ(source.url, kWatch);
        EXPECT_THAT(source.error, HasSubstr(error));
        EXPECT_TRUE(meeting.Await("resolving"));
    }
}

}  // namespace
}  // namespace miravue::player_service
