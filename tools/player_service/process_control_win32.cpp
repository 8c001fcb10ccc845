// First: it brings httplib and so winsock2.h, which must come before windows.h.
#include "process_control.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace miravue::player_service {

namespace {

// The installer finds a running service by its window class and closes it before it replaces
// or removes the files; the name is part of that contract.
constexpr wchar_t kWindowClass[] = L"MiravuePlayerService";
constexpr wchar_t kTitle[] = L"Miravue player service";

std::atomic<PlayerService*> g_service{nullptr};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ENDSESSION:
            // The session ends whatever we answer; end the loop so the server stops first.
            if (wparam) {
                DestroyWindow(window);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Runs on a thread of the console's own. Stopping the server ends the window's loop too.
BOOL WINAPI ConsoleControlHandler(DWORD event) {
    PlayerService* service = g_service.load();
    if (service == nullptr) {
        return FALSE;
    }
    service->Stop();
    // After a close, logoff or shutdown event the system ends the process once the handler
    // returns; give the server a moment to finish the answers under way.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(1000);
    }
    return TRUE;
}

HWND CreateHiddenWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) {
        return nullptr;
    }
    // A top-level window that is never shown: it gets the session's end messages and can be
    // found and closed by name, which a message-only window cannot.
    return CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, window_class.hInstance,
                           nullptr);
}

std::wstring Utf8ToWide(const std::string& utf8) {
    const int count = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, wide.data(), needed);
    return wide;
}

}  // namespace

void SetUpProcess() {
    // A window program has no console of its own. Started from one with nowhere else to write,
    // it writes to that one, so that --help and errors are seen.
    if (GetStdHandle(STD_ERROR_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
}

bool ServeUntilStopRequested(PlayerService& service) {
    g_service = &service;
    const HWND window = CreateHiddenWindow();
    if (window == nullptr) {
        // No desktop to make a window on (a headless session): serve all the same; the console
        // or the end of the process stops the server.
        return service.Run();
    }
    bool served = false;
    std::atomic<bool> finished{false};
    std::thread server([&service, &served, &finished, window] {
        served = service.Run();
        finished = true;
        // Serving ended (stopped, or it could not start): end the loop too.
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A stop that comes before the server has started listening would be missed: repeat it.
    while (!finished) {
        service.Stop();
        Sleep(10);
    }
    server.join();
    return served;
}

void ShowStartFailure(const std::string& message) {
    const std::wstring text = L"The Miravue player service could not start:\n\n" +
                              Utf8ToWide(message) +
                              L"\n\nUntil it runs, F9 in Miravue shows an error page instead of "
                              L"the player. Close the program that uses the port, then sign out "
                              L"and in again, or reinstall Miravue.";
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace miravue::player_service
