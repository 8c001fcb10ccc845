/*
 * Tests the keyboard hook's state machine through the fake shell. Each key event the fake sends
 * goes through the hook procedure, which reports a new press with the last modifier pressed and
 * passes the event on to the next hook. The state lives in TheKeyboardHook(), one object that
 * SetUp replaces with a fresh one, so held keys and the modifier do not leak between tests.
 */
#include "app/keyboard_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

using platform::kKeyFlagAltDown;
using platform::kKeyFlagExtended;
using platform::kKeyFlagInjected;
using platform::kKeyFlagLowerIlInjected;
using platform::kKeyFlagUp;

// The callback's arguments: modifier code, key code and a third value that is 0 in every case
// here.
struct Report {
    std::int32_t modifier;
    std::int32_t vkCode;
    std::int32_t third;
    friend bool operator==(const Report&, const Report&) = default;
};

std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}

// Also logs "callback", so its order against "next-hook" can be checked.
void RecordKey(std::int32_t modifier, std::int32_t vkCode, std::int32_t third) {
    Reports().push_back({modifier, vkCode, third});
    fake::Shell().log.push_back("callback");
}

void OtherCallback(std::int32_t, std::int32_t, std::int32_t) {
    fake::Shell().log.push_back("other-callback");
}

class KeyboardHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Shell().Reset();
        TheKeyboardHook() = KeyboardHookState{};
        Reports().clear();
    }
};

// One event the fake sends: key code and hook flags.
struct KeyStep {
    std::uint32_t vkCode;
    std::uint32_t flags;
};

struct SequenceCase {
    const char* name;
    std::vector<KeyStep> steps;
    std::vector<Report> expected;
};

// A case prints as its name.
void PrintTo(const SequenceCase& sequence, std::ostream* out) {
    *out << sequence.name;
}

class KeySequenceTest : public KeyboardHookTest,
                        public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeySequenceTest, ReportsPressesWithTheModifierPressedLast) {
    InstallKeyboardHook(RecordKey);
    for (const KeyStep& step : GetParam().steps) {
        fake::Shell().Key(step.vkCode, step.flags);
    }
    EXPECT_EQ(Reports(), GetParam().expected);
    // Every event, reported or not, went on to the next hook.
    EXPECT_EQ(fake::Shell().next_hook_calls.size(), GetParam().steps.size());
}

// Short names for the table below; 120 is the key code the cases use for F9.
constexpr std::uint32_t kUp = kKeyFlagUp;
constexpr std::uint32_t kF9 = 120;

// Read from the cases: left and right Ctrl give 17, Shift 16, Alt 18 and both Windows keys 91, set
// before the modifier's own press is reported. Releasing any modifier sets the code to 0, while
// other releases leave it alone. A held key reports once until it is released. An injected press
// with the Alt flag, or with flags 35, 51 or 127, is ignored and counts as no hold; flags 34 do
// not stop a press.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeySequenceTest,
    ::testing::Values(
        SequenceCase{"LeftCtrlReportsItselfWithItsCode", {{162, 0}}, {{17, 162, 0}}},
        SequenceCase{"PlainF9", {{kF9, 0}}, {{0, 120, 0}}},
        SequenceCase{"ReleaseOfAnyModifierClearsTheCode",
                     {{162, 0}, {160, 0}, {160, kUp}, {kF9, 0}},
                     {{17, 162, 0}, {16, 160, 0}, {0, 120, 0}}},
        SequenceCase{"OnlyTheLastModifierCounts",
                     {{160, 0}, {162, 0}, {kF9, 0}},
                     {{16, 160, 0}, {17, 162, 0}, {17, 120, 0}}},
        SequenceCase{"HeldF9ReportsOnce",
                     {{163, kKeyFlagExtended}, {kF9, 0}, {kF9, 0}, {kF9, 0}, {kF9, kUp}},
                     {{17, 163, 0}, {17, 120, 0}}},
        SequenceCase{"EveryPressAfterAReleaseIsReported",
                     {{kF9, 0}, {kF9, kUp}, {kF9, 0}, {kF9, kUp}},
                     {{0, 120, 0}, {0, 120, 0}}},
        SequenceCase{"HeldModifierReportsOnceAndKeepsItsCode",
                     {{162, 0}, {162, 0}, {162, 0}, {kF9, 0}, {kF9, kUp}, {kF9, 0}},
                     {{17, 162, 0}, {17, 120, 0}, {17, 120, 0}}},
        SequenceCase{"RepeatOfAModifierSetsItsCodeAgain",
                     {{162, 0}, {160, 0}, {160, kUp}, {162, 0}, {kF9, 0}},
                     {{17, 162, 0}, {16, 160, 0}, {17, 120, 0}}},
        SequenceCase{"ReleaseOfAnotherKeyEndsNoHold",
                     {{kF9, 0}, {65, 0}, {65, kUp}, {kF9, 0}, {kF9, kUp}, {kF9, 0}},
                     {{0, 120, 0}, {0, 65, 0}, {0, 120, 0}}},
        SequenceCase{"ReleasingOtherKeysKeepsTheCode",
                     {{164, kKeyFlagAltDown},
                      {65, kKeyFlagAltDown},
                      {65, kUp | kKeyFlagAltDown},
                      {kF9, kKeyFlagAltDown}},
                     {{18, 164, 0}, {18, 65, 0}, {18, 120, 0}}},
        SequenceCase{"RightKeysGiveThePairsCode",
                     {{161, 0}, {165, kKeyFlagExtended | kKeyFlagAltDown}, {92, kKeyFlagExtended}},
                     {{16, 161, 0}, {18, 165, 0}, {91, 92, 0}}},
        SequenceCase{"InjectedPressesAreReported",
                     {{kF9, kKeyFlagInjected},
                      {kF9, kUp | kKeyFlagInjected},
                      {kF9, kKeyFlagInjected | kKeyFlagLowerIlInjected},
                      {91, kKeyFlagExtended | kKeyFlagInjected}},
                     {{0, 120, 0}, {0, 120, 0}, {91, 91, 0}}},
        SequenceCase{"InjectedPressWhileAltHeldIsIgnored",
                     {{162, 0},
                      {kF9, kKeyFlagInjected | kKeyFlagAltDown},
                      {164, kKeyFlagInjected | kKeyFlagAltDown | kKeyFlagExtended},
                      {kF9, 51},
                      {kF9, 0}},
                     {{17, 162, 0}, {17, 120, 0}}},
        SequenceCase{"FlagsBetweenTheThresholdsDoNothing",
                     {{160, 34}, {162, 35}, {kF9, 127}, {160, 128}, {kF9, 0}},
                     {{16, 160, 0}, {0, 120, 0}}},
        SequenceCase{"IgnoredPressIsNoHold",
                     {{kF9, kKeyFlagInjected | kKeyFlagAltDown}, {kF9, kKeyFlagAltDown}},
                     {{0, 120, 0}}},
        SequenceCase{"ReleasesNeverReport", {{kF9, kUp}, {162, kUp}, {65, kUp | 1}}, {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) { return param.param.name; });

// The hook procedure is called directly with code 0 and a system key-down message. The callback
// runs first, then the next hook gets the same hook handle, code, message and event pointer.
TEST_F(KeyboardHookTest, CallbackRunsBeforeTheEventIsPassedOnWithItsOwnArguments) {
    InstallKeyboardHook(RecordKey);
    fake::Shell().log.clear();
    platform::KeyEvent event;
    event.vkCode = kF9;
    event.scanCode = 67;
    event.time = 1234;
    const std::intptr_t result =
        fake::Shell().hook_procedure(0, platform::kSysKeyDownMessage, &event);
    EXPECT_EQ(fake::Shell().log, (std::vector<std::string>{"callback", "next-hook"}));
    ASSERT_EQ(fake::Shell().next_hook_calls.size(), 1u);
    const fake::NextHookCall& next = fake::Shell().next_hook_calls[0];
    EXPECT_EQ(next.hook, fake::kHookHandle);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(next.wparam, platform::kSysKeyDownMessage);
    EXPECT_EQ(next.event, &event);
    EXPECT_EQ(result, 42);  // the chain's answer comes back unchanged
}

// Events with a code other than 0 reach the next hook but change nothing: the Shift and F9 presses
// and the Ctrl release are all ignored, so the modifier stays 17. The 11 calls are 1 + 3 × 3 + 1.
TEST_F(KeyboardHookTest, OtherCodesArePassedOnUntouched) {
    InstallKeyboardHook(RecordKey);
    fake::Shell().Key(162, 0);
    for (std::int32_t code : {3, -1, 1}) {
        fake::Shell().Key(160, 0, code);
        fake::Shell().Key(162, kUp, code);
        fake::Shell().Key(kF9, 0, code);
    }
    EXPECT_EQ(TheKeyboardHook().current_modifier, 17);
    fake::Shell().Key(kF9, 0);
    EXPECT_EQ(Reports(), (std::vector<Report>{{17, 162, 0}, {17, 120, 0}}));
    ASSERT_EQ(fake::Shell().next_hook_calls.size(), 11u);
    EXPECT_EQ(fake::Shell().next_hook_calls[1].code, 3);
    EXPECT_EQ(fake::Shell().next_hook_calls[4].code, -1);
}

TEST_F(KeyboardHookTest, EventsWithOtherCodesNeitherHoldNorReleaseAKey) {
    InstallKeyboardHook(RecordKey);
    fake::Shell().Key(kF9, 0, 1);    // not an action: F9 is not taken as down
    fake::Shell().Key(kF9, 0);       // so this is a new press
    fake::Shell().Key(kF9, kUp, 1);  // nor is F9 released by this
    fake::Shell().Key(kF9, 0);       // so this is a repeat
    EXPECT_EQ(Reports(), (std::vector<Report>{{0, 120, 0}}));
    EXPECT_EQ(fake::Shell().next_hook_calls.size(), 4u);
}

// Code 300 is reported on both presses, so the held-key tracking does not cover it.
TEST_F(KeyboardHookTest, KeyCodesPastTheTableAreReportedEveryTime) {
    InstallKeyboardHook(RecordKey);
    fake::Shell().Key(300, 0);
    fake::Shell().Key(300, 0);
    EXPECT_EQ(Reports(), (std::vector<Report>{{0, 300, 0}, {0, 300, 0}}));
}

// The second install sets no hook and keeps the first callback, which alone sees the press.
TEST_F(KeyboardHookTest, SecondInstallChangesNothing) {
    InstallKeyboardHook(RecordKey);
    InstallKeyboardHook(OtherCallback);
    fake::Shell().Key(kF9, 0);
    EXPECT_EQ(std::count(fake::Shell().log.begin(), fake::Shell().log.end(), "set-hook"), 1);
    EXPECT_EQ(Reports(), (std::vector<Report>{{0, 120, 0}}));
    EXPECT_EQ(std::count(fake::Shell().log.begin(), fake::Shell().log.end(), "other-callback"), 0);
}

// A failed install leaves the handle 0, so the next install tries again, and its own callback is
// the one used.
TEST_F(KeyboardHookTest, FailedInstallLeavesNoHookAndTheNextInstallTriesWithItsCallback) {
    fake::Shell().fail_hook = true;
    InstallKeyboardHook(OtherCallback);
    EXPECT_EQ(TheKeyboardHook().hook_handle, 0u);
    fake::Shell().fail_hook = false;
    InstallKeyboardHook(RecordKey);
    EXPECT_EQ(TheKeyboardHook().hook_handle, fake::kHookHandle);
    fake::Shell().Key(kF9, 0);
    EXPECT_EQ(Reports(), (std::vector<Report>{{0, 120, 0}}));
    EXPECT_EQ(std::count(fake::Shell().log.begin(), fake::Shell().log.end(), "set-hook"), 2);
}

}  // namespace
}  // namespace miravue
