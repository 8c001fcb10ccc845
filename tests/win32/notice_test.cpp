// The play notice over the foot of the main window: shown, replaced, following the window's
// size, and closed by a click or by the program.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/notice.h"
#include "platform/window.h"

namespace {

namespace platform = miravue::platform;

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

HWND NoticeOf(HWND main_window) {
    return FindWindowExW(main_window, nullptr, L"Static", nullptr);
}

TEST(PlayNotice, SitsAtTheFootOverThePageUntilClosed) {
    const platform::WindowDescription description{
        .caption = "Miravue",
        .width = 800,
        .height = 480,
        .icon_name = "miravue",
        .browser = platform::Rect{.left = 0, .top = 0, .right = 50, .bottom = 50},
    };
    ASSERT_TRUE(platform::CreateMainWindow(description, {}));
    HWND window = reinterpret_cast<HWND>(platform::MainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(NoticeOf(window), nullptr);

    platform::ShowPlayNotice("未播放 first");
    platform::ShowPlayNotice("未播放 second");
    HWND notice = NoticeOf(window);
    ASSERT_NE(notice, nullptr);
    // One notice, the newer text in place of the older.
    EXPECT_EQ(FindWindowExW(window, notice, L"Static", nullptr), nullptr);
    EXPECT_EQ(TextOf(notice).rfind(L"未播放 second", 0), 0u) << TextOf(notice).size();
    // Above the browser host, at the client area's foot, as wide as the window.
    EXPECT_EQ(GetWindow(window, GW_CHILD), notice);
    SetWindowPos(window, nullptr, 0, 0, 640, 400, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, placed{};
    GetClientRect(window, &client);
    GetWindowRect(notice, &placed);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.bottom, client.bottom);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_GT(placed.bottom - placed.top, 0);

    // A click on it closes it; the program's own clearing after that is harmless.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(notice), STN_CLICKED),
                 reinterpret_cast<LPARAM>(notice));
    EXPECT_FALSE(IsWindow(notice));
    platform::ClearPlayNotice();
    platform::ShowPlayNotice("again");
    ASSERT_NE(NoticeOf(window), nullptr);
    platform::ClearPlayNotice();
    EXPECT_EQ(NoticeOf(window), nullptr);

    PostMessageW(window, WM_CLOSE, 0, 0);
    platform::RunMessageLoop();
}

}  // namespace
