#include <windows.h>

#include <future>

#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

// The installer finds a running service by its window class and closes it before it replaces
// or removes the files; the name is part of that contract (packaging/windows).
constexpr wchar_t kWindowClass[] = L"MiravuePlayerService";
constexpr wchar_t kWindowTitle[] = L"Miravue player service";
// The owner's word that the window goes without a stop: the service has ended already.
constexpr UINT kEndWindow = WM_APP + 1;

// Written before the constructor returns, by the window's thread; null without a desktop.
HWND g_window = nullptr;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            stop_signals::TakeRequest();
            DestroyWindow(window);
            return 0;
        case WM_ENDSESSION:
            // The session ends whatever we answer: stop between answers while there is time.
            if (wparam) {
                stop_signals::TakeRequest();
            }
            return 0;
        case kEndWindow:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Runs on a thread of the console's own.
BOOL WINAPI ConsoleControlHandler(DWORD) {
    stop_signals::TakeRequest();
    return TRUE;
}

// A top-level window that is never shown: it gets the session's end messages and can be found
// and closed by its class name, which a message-only window cannot.
HWND MakeStopWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
        return nullptr;
    }
    // Without a desktop (a headless session) there is no window: Ctrl+C or the end of the
    // process are then the only ways to stop, and the service serves all the same.
    return CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPED, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           window_class.hInstance, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([&made] {
        stop_signals::EnterStopThread();
        const HWND stop_window = MakeStopWindow();
        made.set_value(stop_window);
        if (stop_window == nullptr) {
            return;
        }
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
    });
    g_window = window.get();
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(ConsoleControlHandler, FALSE);
    if (g_window != nullptr) {
        // Gone already when a WM_CLOSE ended it: the message then goes nowhere.
        PostMessageW(g_window, kEndWindow, 0, 0);
    }
    thread_.join();
}

void stop_signals::AskOwnProcess() {
    if (g_window != nullptr) {
        PostMessageW(g_window, WM_CLOSE, 0, 0);
    } else {
        stop_signals::TakeRequest();
    }
}

}  // namespace miravue::player_service
