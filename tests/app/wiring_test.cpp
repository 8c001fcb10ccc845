/*
 * Tests how the program's parts are joined. CreateGlobals makes the drop registry and an empty
 * current torrent. OnMainWindowCreated registers the browser as a drop target and then installs
 * the keyboard hook with OnHotkey, and ReleaseGlobals frees it all again. RunFrame with
 * ProgramRoutines runs these at the frame's fixed points and calls while_loop_runs while its loop
 * runs. Each test resets the same fakes and play state as the play tests and queues one prefix
 * response.
 */
#include "app/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_drop.h"
#include "app/frame.h"
#include "app/keyboard_hook.h"
#include "app/main_window.h"
#include "app/play.h"
#include "app/torrent_drop.h"
#include "tests/app/torrent_files.h"
#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

constexpr char kPrefix[] = "http://127.0.0.1:17380/play?u=";

// Gives the position of the first matching log entry, or -1 when there is none, so order checks
// can compare positions.
std::ptrdiff_t IndexOf(const std::vector<std::string>& log, const std::string& entry) {
    const auto found = std::find(log.begin(), log.end(), entry);
    return found == log.end() ? -1 : found - log.begin();
}

class WiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Shell().Reset();
        fake::Internet().Reset();
        TheKeyboardHook() = KeyboardHookState{};
        ClipboardPlayWaiting() = false;
        fake::Internet().responses.push_back(fake::MakeResponse("HTTP/1.1 200 OK", {}, kPrefix));
    }
    // Releases even when a test fails midway. A second release, after a test's own, must be
    // harmless.
    void TearDown() override { ReleaseGlobals(); }
};

// Creating the globals registers no drop target.
TEST_F(WiringTest, CreateGlobalsMakesTheRegistryAndAnEmptyCurrentTorrent) {
    CreateGlobals();
    EXPECT_NE(DropRegistry(), nullptr);
    ASSERT_TRUE(CurrentTorrent().has_value());
    EXPECT_EQ(*CurrentTorrent(), TorrentFileInfo{});
    EXPECT_TRUE(FileDropRegistry::Targets().empty());
}

TEST_F(WiringTest, TheDropTargetIsRegisteredBeforeTheHookIsInstalled) {
    CreateGlobals();
    OnMainWindowCreated();
    const std::vector<std::string>& log = fake::Shell().log;
    const std::ptrdiff_t accept = IndexOf(log, "accept-files 8192 1");
    const std::ptrdiff_t hook = IndexOf(log, "set-hook");
    ASSERT_NE(accept, -1);
    ASSERT_NE(hook, -1);
    EXPECT_LT(accept, hook);
    // Exactly one target is registered: the browser window, with OnFileDropped as its callback.
    EXPECT_EQ(FileDropRegistry::Targets().size(), 1u);
    EXPECT_EQ(FileDropRegistry::Targets()[0].window, fake::kBrowserWindow);
    EXPECT_EQ(FileDropRegistry::Targets()[0].callback, &OnFileDropped);
    EXPECT_EQ(TheKeyboardHook().key_callback, &OnHotkey);
}

// Once wired, a key event goes through the real hook to OnHotkey and then to the posted play.
TEST_F(WiringTest, F9ReachesThePlayCommandOnceWired) {
    CreateGlobals();
    OnMainWindowCreated();
    fake::Shell().clipboard = "abc def";
    fake::Shell().Key(120, 0);
    fake::Shell().RunPosted();
    EXPECT_EQ(fake::Shell().navigations,
              std::vector<std::string>{std::string(kPrefix) + "abc%20def"});
}

// A failed hook install does not undo the drop target, which was registered first.
TEST_F(WiringTest, AHookThatCannotBeInstalledLeavesDropsWorkingAndF9Silent) {
    fake::Shell().fail_hook = true;
    CreateGlobals();
    OnMainWindowCreated();
    fake::Shell().Key(120, 0);  // no hook: the platform calls nobody
    EXPECT_TRUE(fake::Shell().posted.empty());

    testing_files::TempFolder folder;
    const auto& sample = testing_files::SampleA();
    fake::FakeDrop drop;
    drop.paths = {folder.Write(sample.name, sample.contents)};
    fake::Shell().Drop(fake::kBrowserWindow, std::move(drop));
    EXPECT_EQ(fake::Shell().navigations,
              std::vector<std::string>{std::string(kPrefix) + "magnet%3A%3Fxt%3Durn%3Abtih%3A" +
                                       sample.info_hash});
}

TEST_F(WiringTest, TheDesktopsPlayRequestTakesF9sRoadEvenWithoutAHook) {
    // A desktop that gives no global hook is where the request matters most.
    fake::Shell().fail_hook = true;
    fake::Shell().clipboard = "abc def";
    fake::Shell().while_loop_runs = [] {
        // The frame must have set play_requested before its loop runs.
        ASSERT_NE(fake::Shell().events.play_requested, nullptr);
        fake::Shell().events.play_requested();
        fake::Shell().events.play_requested();
        // Queued as a press is, not played inside the request, and the second joined the
        // play still waiting.
        EXPECT_TRUE(fake::Shell().navigations.empty());
        EXPECT_EQ(fake::Shell().posted.size(), 1u);
        EXPECT_EQ(fake::Shell().RunPosted(), 1);
    };
    // RunFrame returns 0 once the loop ends, and the posted play has navigated by then.
    EXPECT_EQ(RunFrame(MainWindowDescription(), ProgramRoutines()), 0);
    EXPECT_EQ(fake::Shell().navigations,
              std::vector<std::string>{std::string(kPrefix) + "abc%20def"});
}

// The first round shows release without a drop; the second shows it also frees a record that a
// drop filled.
TEST_F(WiringTest, ReleaseGlobalsFreesEverythingWhetherOrNotATorrentWasDropped) {
    CreateGlobals();
    OnMainWindowCreated();
    ReleaseGlobals();
    EXPECT_EQ(DropRegistry(), nullptr);
    EXPECT_FALSE(CurrentTorrent().has_value());
    EXPECT_TRUE(FileDropRegistry::Targets().empty());

    CreateGlobals();
    OnMainWindowCreated();
    testing_files::TempFolder folder;
    fake::FakeDrop drop;
    drop.paths = {folder.Write(testing_files::SampleB().name, testing_files::SampleB().contents)};
    fake::Shell().Drop(fake::kBrowserWindow, std::move(drop));
    ASSERT_EQ(CurrentTorrent()->InfoHash, testing_files::SampleB().info_hash);
    ReleaseGlobals();
    EXPECT_FALSE(CurrentTorrent().has_value());
    EXPECT_TRUE(FileDropRegistry::Targets().empty());
}

// while_loop_runs is called inside RunFrame's loop, so its checks see the state between creation
// and release. The Resize call must reach the browser's size.
TEST_F(WiringTest, TheProgramRunsItsRoutinesAtTheFrameFixedPoints) {
    fake::Shell().while_loop_runs = [] {
        // While the window is open, the globals exist and the browser is wired.
        EXPECT_NE(DropRegistry(), nullptr);
        EXPECT_TRUE(CurrentTorrent().has_value());
        EXPECT_EQ(FileDropRegistry::FindTarget(fake::kBrowserWindow), 1);
        fake::Shell().Resize(640, 360);
    };
    EXPECT_EQ(RunFrame(MainWindowDescription(), ProgramRoutines()), 0);
    EXPECT_EQ(fake::Shell().browser_width, 640);
    EXPECT_EQ(fake::Shell().browser_height, 360);
    // Released when the loop ended.
    EXPECT_EQ(DropRegistry(), nullptr);
    EXPECT_FALSE(CurrentTorrent().has_value());
}

}  // namespace
}  // namespace miravue
