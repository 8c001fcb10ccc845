/*
 * Tests RunFrame with the main window's description and routines that log to the fake shell. It
 * checks the start order, the failure path when the window cannot be made, the values taken from
 * the description, and how the size handler makes the browser fill the client area.
 */
#include "app/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

void CreateRoutine() {
    fake::Shell().log.push_back("create-globals");
}
void ReleaseRoutine() {
    fake::Shell().log.push_back("release-globals");
}
void CreatedRoutine() {
    fake::Shell().log.push_back("on-created");
}

// Only the size handler is real code, OnMainWindowSizeChanged itself, so the size tests run what
// the main window uses.
FrameRoutines CountingRoutines() {
    return FrameRoutines{
        .create_globals = CreateRoutine,
        .release_globals = ReleaseRoutine,
        .window_events = {.created = CreatedRoutine, .size_changed = OnMainWindowSizeChanged}};
}

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::Shell().Reset(); }
};

TEST_F(FrameTest, StartsInOrderAndReleasesOnceWhenTheWindowCloses) {
    // Stands in for the user closing the window while the loop runs; the globals are released only
    // after it.
    fake::Shell().while_loop_runs = [] { fake::Shell().log.push_back("user-closes-window"); };
    EXPECT_EQ(RunFrame(MainWindowDescription(), CountingRoutines()), 0);
    EXPECT_EQ(
        fake::Shell().log,
        (std::vector<std::string>{"create-globals", "create-window", "window-created", "on-created",
                                  "run-loop", "user-closes-window", "release-globals"}));
}

// Creating the window fails: an error message is shown, RunFrame returns 1, the loop never runs
// and the globals are still released.
TEST_F(FrameTest, AWindowThatCannotBeCreatedShowsAnErrorAndSkipsTheLoop) {
    fake::Shell().fail_create_window = true;
    EXPECT_EQ(RunFrame(MainWindowDescription(), CountingRoutines()), 1);
    EXPECT_EQ(fake::Shell().log, (std::vector<std::string>{"create-globals", "create-window",
                                                           "error-message", "release-globals"}));
    EXPECT_FALSE(fake::Shell().error_message.empty());
}

TEST_F(FrameTest, TheWindowIsBuiltFromItsDescription) {
    RunFrame(MainWindowDescription(), CountingRoutines());
    const platform::WindowDescription& made = fake::Shell().description;
    EXPECT_EQ(fake::Shell().created_caption, "Miravue beta- (热键：F9 播放剪贴板中的地址)");
    EXPECT_EQ(made.left, 50);
    EXPECT_EQ(made.top, 50);
    EXPECT_EQ(made.width, 800);
    EXPECT_EQ(made.height, 480);
    EXPECT_EQ(made.icon_name, "miravue");
}

// The browser starts at the origin, 50 by 50, and is made to cover the window only by a size
// change.
TEST_F(FrameTest, TheBrowserIsFiftyByFiftyUntilTheFirstSizeChange) {
    RunFrame(MainWindowDescription(), CountingRoutines());
    const platform::Rect browser = fake::Shell().description.browser;
    EXPECT_EQ(browser.left, 0);
    EXPECT_EQ(browser.top, 0);
    EXPECT_EQ(fake::Shell().browser_width, 50);
    EXPECT_EQ(fake::Shell().browser_height, 50);
}

struct SizeCase {
    std::int32_t width;
    std::int32_t height;
};

class SizeChangeTest : public FrameTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeChangeTest, EverySizeChangeMakesTheBrowserCoverTheClientArea) {
    RunFrame(MainWindowDescription(), CountingRoutines());
    // Clearing the log leaves only the steps the resize takes.
    fake::Shell().log.clear();
    fake::Shell().Resize(GetParam().width, GetParam().height);
    EXPECT_EQ(fake::Shell().browser_width, GetParam().width);
    EXPECT_EQ(fake::Shell().browser_height, GetParam().height);
    // Width first, then height, as two steps.
    EXPECT_EQ(fake::Shell().log,
              (std::vector<std::string>{"set-width " + std::to_string(GetParam().width),
                                        "set-height " + std::to_string(GetParam().height)}));
}

// 0 by 0 checks that an empty client area is passed on as it is.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeChangeTest,
                         ::testing::Values(SizeCase{800, 480}, SizeCase{1920, 1080},
                                           SizeCase{120, 30}, SizeCase{0, 0}));

// The handler is called without RunFrame and the client rectangle is set on its own, so the
// browser size can come from nothing else.
TEST_F(FrameTest, TheSizeHandlerReadsTheClientRectangleNotTheOuterSize) {
    fake::Shell().main_client_rect = platform::Rect{0, 0, 784, 441};
    OnMainWindowSizeChanged();
    EXPECT_EQ(fake::Shell().browser_width, 784);
    EXPECT_EQ(fake::Shell().browser_height, 441);
}

}  // namespace
}  // namespace miravue
