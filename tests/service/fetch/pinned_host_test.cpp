/*
 * Tests PinnedHost and HostPins against a scripted resolver that counts its calls and answers
 * differently after the first. A PinnedHost resolves its lowercased host once, and every copy and
 * every thread sees that one answer. HostPins keeps pins made by Pin and hands them out through
 * Find. Lookups ignore letter case, a pin expires after kPinLifetime, and at most kMaxPins are
 * held, the oldest dropped first. Calling Pin again for a host resolves anew and replaces the old
 * pin.
 */
#include "fetch/pinned_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace miravue::player_service {
namespace {

// A name whose answers change from one resolution to the next, as a rebinding server's do.
struct MovingName {
    // answers[n] is what the n-th resolution returns. Once the list runs out, the last answer
    // repeats.
    std::vector<std::vector<std::string>> answers;
    std::atomic<size_t> asked{0};
    HostResolver Resolver() {
        return [this](const std::string&) {
            // The atomic post-increment gives each concurrent call its own index, and asked ends
            // as the exact number of resolutions.
            const size_t n = asked++;
            return answers[std::min(n, answers.size() - 1)];
        };
    }
};

TEST(PinnedHostTest, TheFirstResolutionHoldsForEveryCopy) {
    // The second answer differs from the first, so any second resolution would show up in
    // Addresses().
    MovingName name{{{"93.184.216.34"}, {"127.0.0.1"}}};
    const PinnedHost pin("Video.Example", name.Resolver());
    const PinnedHost copy = pin;
    EXPECT_EQ(pin.host(), "video.example");
    EXPECT_EQ(copy.Addresses(), std::vector<std::string>{"93.184.216.34"});
    EXPECT_EQ(pin.Addresses(), std::vector<std::string>{"93.184.216.34"});
    // The original and its copy together cost a single resolution.
    EXPECT_EQ(name.asked, 1u);
}

TEST(PinnedHostTest, ResolvesOnceWhenAskedFromManyThreadsAtOnce) {
    MovingName name{{{"192.168.1.5"}, {"127.0.0.1"}}};
    const PinnedHost pin("nas.local", name.Resolver());
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Eight threads call Addresses() at once. Each writes only its own slot of seen, so no
        // lock is needed.
        threads.emplace_back([&pin, &seen, i] { seen[i] = pin.Addresses(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& addresses : seen) {
        EXPECT_EQ(addresses, std::vector<std::string>{"192.168.1.5"});
    }
    EXPECT_EQ(name.asked, 1u);
}

// A default-built PinnedHost names no host, not even the empty one, and has no addresses.
TEST(PinnedHostTest, NoneNamesNothing) {
    const PinnedHost none;
    EXPECT_FALSE(none.Names(""));
    EXPECT_FALSE(none.Names("127.0.0.1"));
    EXPECT_TRUE(none.Addresses().empty());
    // A bracketed IPv6 host matches with or without its brackets.
    EXPECT_TRUE(PinnedHost("[::1]").Names("::1"));
    EXPECT_TRUE(PinnedHost("[::1]").Names("[::1]"));
}

TEST(HostPinsTest, FindsThePinOfAHostTheUserOpenedOnly) {
    MovingName name{{{"192.168.1.5"}, {"127.0.0.1"}}};
    HostPins pins(name.Resolver());
    const auto now = HostPins::Clock::now();
    // Find on a host never pinned returns a pin that names nothing, and it does not call the
    // resolver.
    EXPECT_FALSE(pins.Find("nas.local", now).Names("nas.local"));
    const PinnedHost pin = pins.Pin("NAS.local", now);
    const PinnedHost found = pins.Find("nas.LOCAL", now);
    ASSERT_TRUE(found.Names("nas.local"));
    EXPECT_EQ(found.Addresses(), std::vector<std::string>{"192.168.1.5"});
    EXPECT_EQ(pin.Addresses(), std::vector<std::string>{"192.168.1.5"});
    EXPECT_EQ(name.asked, 1u);
    // One second past kPinLifetime, the pin is no longer found.
    EXPECT_FALSE(
        pins.Find("nas.local", now + kPinLifetime + std::chrono::seconds(1)).Names("nas.local"));
}

// The user opening the address again is a new request of the user's: it resolves anew.
TEST(HostPinsTest, OpeningAgainPinsAnew) {
    MovingName name{{{"192.168.1.5"}, {"192.168.1.6"}}};
    HostPins pins(name.Resolver());
    const auto now = HostPins::Clock::now();
    EXPECT_EQ(pins.Pin("nas.local", now).Addresses(), std::vector<std::string>{"192.168.1.5"});
    const PinnedHost again = pins.Pin("nas.local", now);
    EXPECT_EQ(pins.Find("nas.local", now).Addresses(), std::vector<std::string>{"192.168.1.6"});
    EXPECT_EQ(again.Addresses(), std::vector<std::string>{"192.168.1.6"});
}

TEST(HostPinsTest, KeepsABoundedNumberTheNewestFirst) {
    HostPins pins([](const std::string&) { return std::vector<std::string>{"10.0.0.1"}; });
    const auto start = HostPins::Clock::now();
    // The loop makes kMaxPins + 1 pins, one second apart. Only host0, the oldest, should be pushed
    // out.
    for (size_t i = 0; i <= kMaxPins; ++i) {
        pins.Pin("host" + std::to_string(i) + ".local", start + std::chrono::seconds(i));
    }
    const auto now = start + std::chrono::seconds(kMaxPins);
    EXPECT_FALSE(pins.Find("host0.local", now).Names("host0.local"));
    EXPECT_TRUE(pins.Find("host1.local", now).Names("host1.local"));
    EXPECT_TRUE(pins.Find("host" + std::to_string(kMaxPins) + ".local", now)
                    .Names("host" + std::to_string(kMaxPins) + ".local"));
}

}  // namespace
}  // namespace miravue::player_service
