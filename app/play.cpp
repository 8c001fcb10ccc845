#include "app/play.h"

#include "app/key_endpoint.h"
#include "platform/browser.h"
#include "platform/clipboard.h"
#include "platform/ui_loop.h"
#include "web/http_request.h"
#include "web/url_encode.h"

namespace miravue {

void PlayAddress(const Text& address) {
    const Text prefix = HttpRequest(kKeyEndpoint);
    // The prefix is the server's business: it is used exactly as it came, line breaks too.
    const Text target = prefix + UrlEncode(address);
    platform::Navigate(target);
}

namespace {

// The posted task: the clipboard is read now, outside the hook call, so whatever was asked
// while it waited is played by this one run.
void PlayClipboard(std::uintptr_t /*unused*/) {
    // From here on the clipboard may change under a running play: a new request posts again.
    ClipboardPlayWaiting() = false;
    PlayAddress(platform::ClipboardText());
}

}  // namespace

bool& ClipboardPlayWaiting() {
    static bool waiting = false;
    return waiting;
}

void PostClipboardPlay() {
    if (ClipboardPlayWaiting()) {
        return;
    }
    if (platform::PostToUiLoop(PlayClipboard, 0)) {
        ClipboardPlayWaiting() = true;
    } else {
        // Better late than lost: without a queue the request is played where it arrived.
        PlayClipboard(0);
    }
}

void OnHotkey(std::int32_t /*modifier*/, std::int32_t vkCode, std::int32_t /*unused*/) {
    if (vkCode == kHotkeyVkCode) {
        PostClipboardPlay();
    }
}

}  // namespace miravue
