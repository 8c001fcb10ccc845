#include "app/keyboard_hook.h"

#include <array>

namespace miravue {
namespace {

struct ModifierKey {
    std::uint32_t vkCode;
    std::int32_t modifier;
};

// Both keys of a pair give the pair's code; the right Windows key reports the left one's.
constexpr std::array<ModifierKey, 8> kModifierKeys{{
    {160, 16},  // left Shift -> Shift
    {161, 16},  // right Shift
    {162, 17},  // left Ctrl -> Ctrl
    {163, 17},  // right Ctrl
    {164, 18},  // left Alt -> Alt (menu key)
    {165, 18},  // right Alt
    {91, 91},   // left Windows key
    {92, 91},   // right Windows key
}};

// Flags below this are a press: plain, extended, injected and Alt-held presses. An injected
// press while Alt is held (16 + 32 = 48 and up) falls between the thresholds and is ignored.
constexpr std::int32_t kPressFlagsBelow = 35;
// Every release carries the "up" bit (128).
constexpr std::int32_t kReleaseFlagsAbove = 127;

const ModifierKey* FindModifierKey(std::uint32_t vkCode) {
    for (const ModifierKey& key : kModifierKeys) {
        if (key.vkCode == vkCode) {
            return &key;
        }
    }
    return nullptr;
}

// Records a press of the key and tells whether it is a new one. Both platforms deliver a
// held key as presses with no release between (the Windows hook's repeated key-downs, the X
// server's repeated KeyPress), so a press of a key already down is an auto-repeat.
bool IsNewPress(KeyboardHookState& state, std::uint32_t vkCode) {
    if (vkCode >= state.keys_down.size()) {
        return true;
    }
    const bool held = state.keys_down.test(vkCode);
    state.keys_down.set(vkCode);
    return !held;
}

void RecordRelease(KeyboardHookState& state, std::uint32_t vkCode) {
    if (vkCode < state.keys_down.size()) {
        state.keys_down.reset(vkCode);
    }
}

}  // namespace

KeyboardHookState& TheKeyboardHook() {
    static KeyboardHookState state;
    return state;
}

void InstallKeyboardHook(KeyCallback callback) {
    KeyboardHookState& state = TheKeyboardHook();
    if (state.hook_handle != 0) {
        return;
    }
    state.key_callback = callback;
    state.hook_handle = platform::SetKeyboardHook(KeyboardHookProc);
}

std::intptr_t MIRAVUE_CALLBACK KeyboardHookProc(std::int32_t code, std::uintptr_t wparam,
                                                const platform::KeyEvent* event) {
    KeyboardHookState& state = TheKeyboardHook();
    if (code == platform::kHookAction && event != nullptr) {
        const platform::KeyEvent copy = *event;
        const auto flags = static_cast<std::int32_t>(copy.flags);
        const ModifierKey* modifierKey = FindModifierKey(copy.vkCode);
        if (flags < kPressFlagsBelow) {
            if (modifierKey != nullptr) {
                state.current_modifier = modifierKey->modifier;
            }
            if (IsNewPress(state, copy.vkCode) && state.key_callback != nullptr) {
                state.key_callback(state.current_modifier, static_cast<std::int32_t>(copy.vkCode),
                                   0);
            }
        } else if (flags > kReleaseFlagsAbove) {
            if (modifierKey != nullptr) {
                state.current_modifier = 0;
            }
            RecordRelease(state, copy.vkCode);
        }
    }
    return platform::CallNextKeyboardHook(state.hook_handle, code, wparam, event);
}

}  // namespace miravue
