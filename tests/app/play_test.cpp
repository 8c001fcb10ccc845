/*
 * Tests the clipboard play path: PlayAddress percent-encodes an address and sends the browser to
 * the prefix the key endpoint returns, or to the encoded address alone when that endpoint gives
 * nothing. OnHotkey only posts a play to the UI loop, and that play reads the clipboard when it
 * runs. A play that is still waiting absorbs further presses. Before any request goes out, the
 * owner of the key endpoint's loopback port is looked up; only the user's own listener is asked,
 * and other owners leave a notice in the desktop's language. The fakes record exchanges,
 * navigations and a shared log, and SetUp resets them with the hook state and the waiting flag.
 */
#include "app/play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/key_endpoint.h"
#include "app/key_endpoint_owner.h"
#include "app/keyboard_hook.h"
#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

// The prefix the fake endpoint answers with. Navigations are compared against it plus the encoded
// address, so it only has to match what AnswerKeyRequest scripts.
constexpr char kPrefix[] = "http://127.0.0.1:17380/play?u=";

// Queues one scripted response for the next key request. Each play that reaches the endpoint
// consumes one, and with none left the send fails, as the never-answers test relies on.
void AnswerKeyRequest(const std::string& body) {
    fake::Internet().responses.push_back(
        fake::MakeResponse("HTTP/1.1 200 OK", {"Content-Type: text/plain"}, body));
}

class PlayTest : public ::testing::Test {
  protected:
    // The fakes, the hook state and the waiting-play flag are process-wide, so each is reset here.
    // A flag left set by one test could make the next test's presses count as joining a play that
    // was already waiting.
    void SetUp() override {
        fake::Shell().Reset();
        fake::Internet().Reset();
        TheKeyboardHook() = KeyboardHookState{};
        ClipboardPlayWaiting() = false;
    }
};

// One percent-encoding case: name becomes the test name, address is what PlayAddress receives, and
// encoded is what must follow the prefix.
struct PlayCase {
    const char* name;
    std::string address;
    std::string encoded;
};

class PlayAddressTest : public PlayTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayAddressTest, NavigatesToThePrefixFollowedByTheEncodedAddress) {
    AnswerKeyRequest(kPrefix);
    PlayAddress(GetParam().address);
    EXPECT_EQ(fake::Shell().navigations,
              std::vector<std::string>{std::string(kPrefix) + GetParam().encoded});
}

// Spaces, slashes, question marks, equals signs and colons are all escaped, so a whole URL or
// magnet link becomes a single query value. High bytes are escaped one at a time in upper-case
// hex, so \xD6 gives %D6. An empty address leaves the prefix alone.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PlayAddressTest,
    ::testing::Values(PlayCase{"Space", "abc def", "abc%20def"},
                      PlayCase{"UrlIsEncodedWhole", "a/b?c=1", "a%2Fb%3Fc%3D1"},
                      PlayCase{"GbkBytesOneByOne", "\xD6\xD0\xCE\xC4", "%D6%D0%CE%C4"},
                      PlayCase{"EmptyPlaysThePrefixAlone", "", ""},
                      PlayCase{"Magnet", "magnet:?xt=urn:btih:ab",
                               "magnet%3A%3Fxt%3Durn%3Abtih%3Aab"}),
    [](const ::testing::TestParamInfo<PlayCase>& param) { return param.param.name; });

// Each play asks the endpoint anew, so two plays need two scripted responses and leave two
// exchanges; the prefix is not kept between plays.
TEST_F(PlayTest, AsksTheKeyEndpointWithAPlainGetEveryTime) {
    AnswerKeyRequest(kPrefix);
    AnswerKeyRequest(kPrefix);
    PlayAddress("x");
    PlayAddress("y");
    ASSERT_EQ(fake::Internet().exchanges.size(), 2u);
    for (const fake::Exchange& exchange : fake::Internet().exchanges) {
        ASSERT_TRUE(exchange.connect.has_value());
        ASSERT_TRUE(exchange.request.has_value());
        // The endpoint spells out its port, so the three parts give it back whole.
        EXPECT_EQ("http://" + exchange.connect->server + ":" +
                      std::to_string(exchange.connect->port) + exchange.request->object,
                  kKeyEndpoint);
        // An absent verb is accepted as GET, and the send must carry an empty body.
        EXPECT_EQ(exchange.request->verb.value_or("GET"), "GET");
        ASSERT_TRUE(exchange.send.has_value());
        EXPECT_TRUE(exchange.send->body.empty());
    }
}

// The response body is used untrimmed: a trailing CR LF stays between the prefix and the encoded
// address.
TEST_F(PlayTest, ThePrefixIsUsedAsItCameLineBreakIncluded) {
    AnswerKeyRequest("http://h/p?u=\r\n");
    PlayAddress("a b");
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{"http://h/p?u=\r\na%20b"});
}

// With the connection refused there is no prefix, so the browser goes to the encoded address with
// nothing before it; for "x" that is just "x".
TEST_F(PlayTest, AnUnreachableEndpointPlaysTheEncodedAddressAlone) {
    fake::Internet().fail_connect = true;
    PlayAddress("x");
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{"x"});
}

TEST_F(PlayTest, AnEndpointThatNeverAnswersPlaysTheEncodedAddressAlone) {
    // No scripted response: the send fails.
    PlayAddress("a b");
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{"a%20b"});
}

// Whose program holds the key endpoint's port decides whether the address leaves at all.
struct OwnerCase {
    const char* name;
    platform::ListenerOwner owner;
    bool asks;                       // the key endpoint is asked
    std::vector<std::string> shown;  // where the browser is sent
    const char* notice;              // a part of the notice shown; empty for none
};

// Prints only the name, so gtest reports a failing case by it instead of dumping the struct's
// bytes.
void PrintTo(const OwnerCase& param, std::ostream* out) {
    *out << param.name;
}

class ListenerOwnerTest : public PlayTest, public ::testing::WithParamInterface<OwnerCase> {};

// Goes through OnHotkey and the posted task rather than PlayAddress, so the clipboard text reaches
// the owner check the same way a key press would deliver it.
TEST_P(ListenerOwnerTest, OnlyTheUsersOwnServiceHearsTheAddress) {
    const std::optional<LoopbackEndpoint> endpoint = LoopbackEndpointOf(kKeyEndpoint);
    // The owner check needs a loopback port to look up, so a build whose key endpoint is not on
    // loopback skips this test.
    if (!endpoint) {
        GTEST_SKIP() << "this build's key endpoint is not on loopback";
    }
    fake::Internet().listener_owner = GetParam().owner;
    fake::Shell().clipboard = "secret words";
    AnswerKeyRequest(kPrefix);
    // OnHotkey only posts the play; RunPosted runs it, and only then is the clipboard read.
    OnHotkey(0, kHotkeyVkCode, 0);
    fake::Shell().RunPosted();
    // The look-up is made before anything goes out, for the endpoint's own port.
    ASSERT_EQ(fake::Internet().owner_lookups.size(), 1u);
    EXPECT_EQ(fake::Internet().owner_lookups[0].second, endpoint->port);
    EXPECT_EQ(fake::Internet().exchanges.size(), GetParam().asks ? 1u : 0u);
    EXPECT_EQ(fake::Shell().navigations, GetParam().shown);
    // An empty notice field means no notice may appear. Otherwise the notice must contain that
    // phrase and the port after a colon, such as ":17380" for the default endpoint.
    const std::string notice = GetParam().notice;
    if (notice.empty()) {
        EXPECT_EQ(fake::Shell().play_notice, "");
    } else {
        EXPECT_NE(fake::Shell().play_notice.find(notice), std::string::npos)
            << fake::Shell().play_notice;
        EXPECT_NE(fake::Shell().play_notice.find(":" + std::to_string(endpoint->port)),
                  std::string::npos);
        // The notice tells what happened, never what the address was.
        EXPECT_EQ(fake::Shell().play_notice.find("secret"), std::string::npos);
    }
}

// Only kThisUser sends the request and plays through the prefix, and kNobody plays like an
// unreachable endpoint. kAnotherUser and kUnknown navigate nowhere and show a notice instead, so
// the clipboard text reaches neither the port nor the browser.
INSTANTIATE_TEST_SUITE_P(
    Owners, ListenerOwnerTest,
    ::testing::Values(OwnerCase{"ThisUserIsAsked",
                                platform::ListenerOwner::kThisUser,
                                true,
                                {std::string(kPrefix) + "secret%20words"},
                                ""},
                      // As an unreachable endpoint: the encoded address alone, without a request
                      // that whoever takes the port meanwhile would receive.
                      OwnerCase{"NobodyPlaysTheAddressAlone",
                                platform::ListenerOwner::kNobody,
                                false,
                                {"secret%20words"},
                                ""},
                      OwnerCase{"AnotherUserHearsNothing",
                                platform::ListenerOwner::kAnotherUser,
                                false,
                                {},
                                "another user's program"},
                      OwnerCase{"AnOwnerUnknownHearsNothing",
                                platform::ListenerOwner::kUnknown,
                                false,
                                {},
                                "could not tell"}),
    [](const ::testing::TestParamInfo<OwnerCase>& param) { return param.param.name; });

// The notice speaks the desktop's first language that Miravue has, else English.
struct NoticeLanguageCase {
    const char* name;
    std::vector<std::string> languages;  // as the desktop lists them
    const char* notice;                  // the start of the notice
};

void PrintTo(const NoticeLanguageCase& param, std::ostream* out) {
    *out << param.name;
}

class NoticeLanguageTest : public PlayTest,
                           public ::testing::WithParamInterface<NoticeLanguageCase> {};

// kAnotherUser is set so that a notice is shown. PlayAddress is called directly, since only the
// notice text matters here.
TEST_P(NoticeLanguageTest, NoticeIsInTheDesktopsLanguage) {
    const std::optional<LoopbackEndpoint> endpoint = LoopbackEndpointOf(kKeyEndpoint);
    if (!endpoint) {
        GTEST_SKIP() << "this build's key endpoint is not on loopback";
    }
    fake::Shell().user_languages = GetParam().languages;
    fake::Internet().listener_owner = platform::ListenerOwner::kAnotherUser;
    PlayAddress("a");
    // rfind at position 0 checks that the notice starts with the expected text.
    EXPECT_EQ(fake::Shell().play_notice.rfind(GetParam().notice, 0), 0u)
        << fake::Shell().play_notice;
    EXPECT_NE(fake::Shell().play_notice.find(":" + std::to_string(endpoint->port)),
              std::string::npos);
}

// The list is read in order: zh_TW still gets the Chinese text, en_GB ahead of zh_CN gets English,
// and fr followed by C, or an empty list, falls back to English.
INSTANTIATE_TEST_SUITE_P(
    Languages, NoticeLanguageTest,
    ::testing::Values(
        NoticeLanguageCase{"Chinese", {"zh_CN.UTF-8", "zh_CN", "zh", "C"}, "未播放："},
        NoticeLanguageCase{"TaiwanReadsSimplified", {"zh_TW.UTF-8", "C"}, "未播放："},
        NoticeLanguageCase{"English", {"en_US.UTF-8", "en_US", "en", "C"}, "Not played: "},
        NoticeLanguageCase{"OtherReadsEnglish", {"fr_FR.UTF-8", "fr", "C"}, "Not played: "},
        NoticeLanguageCase{"EnglishBeforeChinese", {"en_GB", "zh_CN", "C"}, "Not played: "},
        NoticeLanguageCase{"SystemSaysNothing", {}, "Not played: "}),
    [](const ::testing::TestParamInfo<NoticeLanguageCase>& param) { return param.param.name; });

// Two refused plays each log the same notice. The next accepted play clears the notice before it
// navigates, so a notice stays up only until a play goes through.
TEST_F(PlayTest, ANoticeGoesOnceAPlayIsMadeAgain) {
    if (!LoopbackEndpointOf(kKeyEndpoint)) {
        GTEST_SKIP() << "this build's key endpoint is not on loopback";
    }
    fake::Internet().listener_owner = platform::ListenerOwner::kAnotherUser;
    PlayAddress("a");
    PlayAddress("b");
    fake::Internet().listener_owner = platform::ListenerOwner::kThisUser;
    AnswerKeyRequest(kPrefix);
    PlayAddress("c");
    const std::vector<std::string>& log = fake::Shell().log;
    // Exactly four entries are logged: two notices, one clear and one navigation, in that order.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].starts_with("notice ") && log[1] == log[0]);
    EXPECT_EQ(log[2], "clear-notice");
    EXPECT_EQ(log[3], "navigate " + std::string(kPrefix) + "c");
    EXPECT_EQ(fake::Shell().play_notice, "");
}

// port is checked only when family has a value.
struct EndpointCase {
    const char* url;
    std::optional<platform::LoopbackFamily> family;  // no value: not checked
    std::uint16_t port;
};

void PrintTo(const EndpointCase& param, std::ostream* out) {
    *out << param.url;
}

// Needs no fake reset, since it only checks what LoopbackEndpointOf returns for each URL.
class LoopbackEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(LoopbackEndpointTest, ChecksWhereTheRequestConnects) {
    const std::optional<LoopbackEndpoint> endpoint = LoopbackEndpointOf(GetParam().url);
    ASSERT_EQ(endpoint.has_value(), GetParam().family.has_value());
    if (endpoint) {
        EXPECT_EQ(endpoint->family, *GetParam().family);
        EXPECT_EQ(endpoint->port, GetParam().port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LoopbackEndpointTest,
    ::testing::Values(
        EndpointCase{"http://127.0.0.1:17380/key", platform::LoopbackFamily::kIpv4, 17380},
        EndpointCase{"http://127.0.0.1/key", platform::LoopbackFamily::kIpv4, 80},
        EndpointCase{"HTTP://LocalHost:8080/key", platform::LoopbackFamily::kBoth, 8080},
        EndpointCase{"https://localhost/key", platform::LoopbackFamily::kBoth, 443},
        EndpointCase{"http://example.com:17380/key", std::nullopt, 0},
        EndpointCase{"http://127.0.0.1.example.com/key", std::nullopt, 0},
        EndpointCase{"http://127.0.0.1:99999/key", std::nullopt, 0},
        EndpointCase{"http://127.0.0.1:x/key", std::nullopt, 0}));

struct HotkeyCase {
    std::int32_t modifier;
    std::int32_t vkCode;
    bool plays;
};

class HotkeyTest : public PlayTest, public ::testing::WithParamInterface<HotkeyCase> {};

// Only vkCode decides. Every modifier value paired with 120 plays, while 119, 121 and 0 do not,
// and neither does swapping the two arguments.
TEST_P(HotkeyTest, OnlyF9PlaysWhateverTheModifier) {
    fake::Shell().clipboard = "abc def";
    AnswerKeyRequest(kPrefix);
    OnHotkey(GetParam().modifier, GetParam().vkCode, 0);
    fake::Shell().RunPosted();
    const std::vector<std::string> expected =
        GetParam().plays ? std::vector<std::string>{std::string(kPrefix) + "abc%20def"}
                         : std::vector<std::string>{};
    EXPECT_EQ(fake::Shell().navigations, expected);
    // A key that does not play also sends nothing to the endpoint.
    EXPECT_EQ(fake::Internet().exchanges.size(), GetParam().plays ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, HotkeyTest,
                         ::testing::Values(HotkeyCase{0, 120, true}, HotkeyCase{16, 120, true},
                                           HotkeyCase{17, 120, true}, HotkeyCase{18, 120, true},
                                           HotkeyCase{91, 120, true}, HotkeyCase{0, 119, false},
                                           HotkeyCase{17, 121, false}, HotkeyCase{0, 0, false},
                                           HotkeyCase{120, 17, false}));

// RunPosted returns how many posted tasks it ran, and exactly one was queued here.
TEST_F(PlayTest, OnHotkeyHandsThePlayToTheUiLoopAndReturnsAtOnce) {
    fake::Shell().clipboard = "x";
    AnswerKeyRequest(kPrefix);
    OnHotkey(0, 120, 0);
    // Nothing of the play has happened yet: no clipboard read, request or navigation.
    EXPECT_EQ(fake::Shell().log, std::vector<std::string>{"post"});
    EXPECT_TRUE(fake::Internet().exchanges.empty());
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{std::string(kPrefix) + "x"});
}

// Through the installed hook, the log shows the order: the play is posted, the event goes on to
// the next hook, and only then does the posted play read the clipboard and navigate.
TEST_F(PlayTest, TheKeyEventIsPassedOnBeforeThePlayRuns) {
    fake::Shell().clipboard = "x";
    AnswerKeyRequest(kPrefix);
    InstallKeyboardHook(OnHotkey);
    // Drops whatever installation logged, so the log starts at the key event.
    fake::Shell().log.clear();
    fake::Shell().Key(120, 0);
    fake::Shell().RunPosted();
    EXPECT_EQ(fake::Shell().log,
              (std::vector<std::string>{"post", "next-hook", "clipboard",
                                        "navigate " + std::string(kPrefix) + "x"}));
}

// Key events as the platforms deliver them.
void PressF9() {
    fake::Shell().Key(kHotkeyVkCode, 0);
}
void ReleaseF9() {
    // kKeyFlagUp marks a release; a press passes no flags.
    fake::Shell().Key(kHotkeyVkCode, platform::kKeyFlagUp);
}
// A distinct press: down and up.
void TapF9() {
    PressF9();
    ReleaseF9();
}

// Queues four responses with distinct prefixes /0 to /3, so each navigation shows which response a
// play consumed, and so how many requests came before it. The hook is installed so that presses
// arrive through Key, not through OnHotkey directly.
class PressTest : public PlayTest {
  protected:
    void SetUp() override {
        PlayTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            AnswerKeyRequest("http://h/" + std::to_string(i) + "?u=");
        }
        InstallKeyboardHook(OnHotkey);
    }
};

// Downs repeated without an up count as the same press, so only the first one posts a play.
TEST_F(PressTest, AHeldKeyPlaysOnce) {
    fake::Shell().clipboard = "a";
    PressF9();
    // The auto-repeats come while the first play has long run.
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    for (int i = 0; i < 3; ++i) {
        PressF9();
        EXPECT_EQ(fake::Shell().RunPosted(), 0);
    }
    ReleaseF9();
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{"http://h/0?u=a"});
    EXPECT_EQ(fake::Internet().exchanges.size(), 1u);
}

// An up between presses makes the next down a new press, and the second play takes the second
// response.
TEST_F(PressTest, DownUpDownUpPlaysTwiceInPressOrder) {
    fake::Shell().clipboard = "a";
    TapF9();
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    fake::Shell().clipboard = "b";
    TapF9();
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    EXPECT_EQ(fake::Shell().navigations,
              (std::vector<std::string>{"http://h/0?u=a", "http://h/1?u=b"}));
}

// Five taps before the queue runs leave a single posted play, because every later press finds a
// play already waiting.
TEST_F(PressTest, PressesWhileAPlayWaitsJoinIt) {
    fake::Shell().clipboard = "a";
    for (int i = 0; i < 5; ++i) {
        TapF9();
    }
    EXPECT_EQ(fake::Shell().posted.size(), 1u);
    // The waiting play reads the clipboard when it runs, as each press would have.
    fake::Shell().clipboard = "b";
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{"http://h/0?u=b"});
    EXPECT_EQ(fake::Internet().exchanges.size(), 1u);
}

// while_clipboard_is_read runs inside the first play, after that play stopped counting as waiting,
// so the burst posts exactly one follow-up. RunPosted returns 2 because it runs that one too.
TEST_F(PressTest, ABurstWhileAPlayRunsPlaysOnceMoreAfterIt) {
    fake::Shell().clipboard = "a";
    TapF9();
    fake::Shell().while_clipboard_is_read = [] {
        fake::Shell().clipboard = "b";
        for (int i = 0; i < 5; ++i) {
            TapF9();
        }
        // One more play waits, and it is the only one.
        EXPECT_EQ(fake::Shell().posted.size(), 1u);
    };
    EXPECT_EQ(fake::Shell().RunPosted(), 2);
    EXPECT_EQ(fake::Shell().navigations,
              (std::vector<std::string>{"http://h/0?u=a", "http://h/1?u=b"}));
    // A press after both plays plays again.
    TapF9();
    EXPECT_EQ(fake::Shell().RunPosted(), 1);
    EXPECT_EQ(fake::Shell().navigations.size(), 3u);
}

// In each round, repeated modifier downs and a repeated F9 down still give one play. Four rounds
// give four plays and four requests, and the modifier's own events never play.
TEST_F(PressTest, F9HeldWithAModifierPlaysOnce) {
    fake::Shell().clipboard = "a";
    for (const std::uint32_t modifier : {162u, 160u, 164u, 91u}) {
        fake::Shell().Key(modifier, 0);
        fake::Shell().Key(modifier, 0);  // the modifier repeats
        PressF9();
        PressF9();
        ReleaseF9();
        fake::Shell().Key(modifier, platform::kKeyFlagUp);
        fake::Shell().RunPosted();
    }
    EXPECT_EQ(fake::Shell().navigations.size(), 4u);
    EXPECT_EQ(fake::Internet().exchanges.size(), 4u);
}

// When posting fails, OnHotkey plays at once where it was called. Both presses therefore play, and
// no waiting play merges them.
TEST_F(PlayTest, WithoutAQueueEveryPressIsPlayedWhereItArrived) {
    fake::Shell().fail_post = true;
    fake::Shell().clipboard = "x";
    AnswerKeyRequest(kPrefix);
    AnswerKeyRequest(kPrefix);
    OnHotkey(0, 120, 0);
    OnHotkey(0, 120, 0);
    EXPECT_EQ(fake::Shell().navigations,
              (std::vector<std::string>{std::string(kPrefix) + "x", std::string(kPrefix) + "x"}));
}

// An empty clipboard still plays: the encoded address is empty, so the navigation is the prefix
// alone.
TEST_F(PlayTest, AClipboardWithoutTextPlaysThePrefixAlone) {
    fake::Shell().clipboard = "";
    AnswerKeyRequest(kPrefix);
    OnHotkey(0, 120, 0);
    fake::Shell().RunPosted();
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{kPrefix});
}

}  // namespace
}  // namespace miravue
