#include <windows.h>

#include <thread>
#include <utility>

#include "os/stop_signals.h"

namespace miravue::player_service {

namespace {

// The installer finds a running service by its window class and closes it before it replaces
// or removes the files; the name is part of that contract (packaging/windows).
constexpr wchar_t kWindowClass[] = L"MiravuePlayerService";
constexpr wchar_t kWindowTitle[] = L"Miravue player service";

// Set once, before the handlers below can run.
std::function<void()> g_stop;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            g_stop();
            DestroyWindow(window);
            return 0;
        case WM_ENDSESSION:
            // The session ends whatever we answer: stop between answers while there is time.
            if (wparam) {
                g_stop();
            }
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
    g_stop();
    return TRUE;
}

// A top-level window that is never shown: it gets the session's end messages and can be found
// and closed by its class name, which a message-only window cannot.
void RunStopWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
        return;
    }
    // Without a desktop (a headless session) there is no window: Ctrl+C or the end of the
    // process are then the only ways to stop, and the service serves all the same.
    if (CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, window_class.hInstance,
                        nullptr) == nullptr) {
        return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
}

}  // namespace

void StopOnRequest(std::function<void()> stop) {
    g_stop = std::move(stop);
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
    std::thread(RunStopWindow).detach();
}

}  // namespace miravue::player_service
