#pragma once
// Backend-internal: the play notice as a child of the main window, over the foot of the
// browser host.

#include <windows.h>

namespace miravue::platform::win32 {

// Keeps the notice at the foot of the main window's client area; call on every new size.
void PlaceNotice(HWND mainWindow);

// Handles a WM_COMMAND of the main window that comes from the notice (a click closes it).
// False when the command is not the notice's.
bool OnNoticeCommand(WPARAM wparam, LPARAM lparam);

}  // namespace miravue::platform::win32
