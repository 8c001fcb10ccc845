#pragma once
// The global keyboard hook: every key press on the desktop is reported to one routine of
// the program, with the code of the modifier key pressed last.

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/system_key_hook.h"

namespace miravue {

// (modifier code, virtual-key code, 0); the result of the routine is not used.
using KeyCallback = void (*)(std::int32_t modifier, std::int32_t vkCode, std::int32_t unused);

// Virtual-key codes run from 1 to 254; a code past the table is never taken as held.
inline constexpr std::size_t kVirtualKeyCount = 256;

// Process-wide hook state, touched only on the UI thread.
struct KeyboardHookState {
    platform::HookHandle hook_handle = 0;  // set once, never cleared
    KeyCallback key_callback = nullptr;
    std::int32_t current_modifier = 0;        // the modifier pressed last, 0 after its release
    std::bitset<kVirtualKeyCount> keys_down;  // pressed and not released since
};
KeyboardHookState& TheKeyboardHook();

// Installs the hook once; later calls, and their callbacks, are ignored. A failed install
// leaves no hook, and the next call tries again with its own callback.
void InstallKeyboardHook(KeyCallback callback);

// Reports presses (with the modifier code) to the callback, then passes every event on. A key
// held down is one press: its auto-repeats (presses with no release since) still set the
// modifier code but are not reported.
std::intptr_t MIRAVUE_CALLBACK KeyboardHookProc(std::int32_t code, std::uintptr_t wparam,
                                                const platform::KeyEvent* event);

}  // namespace miravue
