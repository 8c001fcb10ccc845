// The play notice: a static text over the foot of the page. A click on it closes it.

#include "platform/win32/notice_win32.h"

#include <string>

#include "platform/notice.h"
#include "platform/win32/text_win32.h"
#include "platform/window.h"

namespace miravue::platform {
namespace win32 {
namespace {

constexpr int kNoticeId = 0x4E01;
constexpr int kNoticeHeight = 44;  // two lines of the system's message font, with a margin
constexpr wchar_t kCloseHint[] = L"  (\u00d7)";

// The notice on show; forgotten once its window is gone (it goes with the main window).
HWND& Notice() {
    static HWND notice = nullptr;
    if (notice != nullptr && !IsWindow(notice)) {
        notice = nullptr;
    }
    return notice;
}

}  // namespace

void PlaceNotice(HWND mainWindow) {
    if (Notice() == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(mainWindow, &client);
    const int height = client.bottom < kNoticeHeight ? client.bottom : kNoticeHeight;
    // Above the browser host among the window's children, so that it is drawn over the page.
    SetWindowPos(Notice(), HWND_TOP, 0, client.bottom - height, client.right, height,
                 SWP_NOACTIVATE);
}

bool OnNoticeCommand(WPARAM wparam, LPARAM lparam) {
    if (Notice() == nullptr || reinterpret_cast<HWND>(lparam) != Notice() ||
        LOWORD(wparam) != kNoticeId) {
        return false;
    }
    if (HIWORD(wparam) == STN_CLICKED) {
        ClearPlayNotice();
    }
    return true;
}

}  // namespace win32

void ShowPlayNotice(std::string_view text) {
    HWND mainWindow = reinterpret_cast<HWND>(MainWindow());
    if (mainWindow == nullptr) {
        return;
    }
    const std::wstring wide = win32::WideFromUtf8(text) + win32::kCloseHint;
    HWND& notice = win32::Notice();
    if (notice == nullptr) {
        notice = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_LEFT, 0,
                                 0, 0, 0, mainWindow,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kNoticeId)),
                                 GetModuleHandleW(nullptr), nullptr);
        if (notice == nullptr) {
            return;
        }
        SendMessageW(notice, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     TRUE);
    }
    SetWindowTextW(notice, wide.c_str());
    win32::PlaceNotice(mainWindow);
    // What the user was shown, for a debugger or a test that reads the debug output. As
    // UTF-8 bytes: Wine drops a wide debug string that its ANSI code page cannot hold.
    OutputDebugStringA(("play notice: " + std::string(text) + "\n").c_str());
}

void ClearPlayNotice() {
    HWND& notice = win32::Notice();
    if (notice != nullptr) {
        DestroyWindow(notice);
        notice = nullptr;
    }
}

}  // namespace miravue::platform
