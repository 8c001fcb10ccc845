#pragma once
// The play command: ask the key endpoint for the player page's URL prefix, append the
// percent-encoded address and show that page in the browser control.

#include <cstdint>

#include "web/text.h"

namespace miravue {

inline constexpr std::int32_t kHotkeyVkCode = 120;  // F9

// Fetches the prefix anew (never cached) and navigates to prefix + UrlEncode(address).
// An unreachable endpoint gives an empty prefix; an empty address plays the prefix alone.
// A key endpoint on loopback is asked only when its listener is this user's program: where
// nothing listens the encoded address plays alone, and where another user's program listens
// (or the system will not say whose it is) nothing is sent and the play notice says why.
void PlayAddress(const Text& address);

// Plays the clipboard's text soon: the play is handed to the UI loop and reads the clipboard
// when it starts. A request made while a play waits to start joins it (that play reads the
// same clipboard); one made while a play runs posts exactly one more. Where nothing can be
// posted, the clipboard is played at once. Every way of asking for the clipboard's play
// comes through here.
void PostClipboardPlay();

// True while a clipboard play is posted and has not started. Touched only on the UI thread.
bool& ClipboardPlayWaiting();

// The keyboard hook's callback: F9, with any modifier, plays the clipboard's text.
// The play itself is posted (PostClipboardPlay) and runs right after the key event has been
// passed on, so a slow key endpoint never holds up the hook (a Windows low-level hook that
// overruns the system's timeout is dropped for good) or the key event.
void OnHotkey(std::int32_t modifier, std::int32_t vkCode, std::int32_t unused);

}  // namespace miravue
