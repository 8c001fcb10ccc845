#include "app/play.h"

#include <string>

#include "app/key_endpoint.h"
#include "app/key_endpoint_owner.h"
#include "app/user_language.h"
#include "common/i18n/translate.h"
#include "platform/browser.h"
#include "platform/clipboard.h"
#include "platform/notice.h"
#include "platform/ui_loop.h"
#include "web/http_request.h"
#include "web/url_encode.h"
#include "web/url_parts.h"

namespace miravue {
namespace {

// Whether a play notice is up, so that a play that goes ahead takes it away again.
bool& PlayNoticeShown() {
    static bool shown = false;
    return shown;
}

// The notice of a play that was not made, in the desktop's language. The address is named as
// "the address", since a dropped torrent comes here too.
std::string RefusalNotice(KeyEndpointCheck check) {
    const i18n::Language language = ProgramLanguage();
    const std::string where = UrlHost(kKeyEndpoint, false, true);
    if (check == KeyEndpointCheck::kForeign) {
        return i18n::Fill(i18n::Tr(language,
                                   "Not played: another user's program is listening on {0}, where "
                                   "your player service should be, so the address was not sent "
                                   "to it."),
                          {where});
    }
    return i18n::Fill(i18n::Tr(language,
                               "Not played: Miravue could not tell whose program is listening on "
                               "{0}, so the address was not sent to it."),
                      {where});
}

}  // namespace

void PlayAddress(const Text& address) {
    const KeyEndpointCheck check = CheckKeyEndpoint(kKeyEndpoint);
    if (check == KeyEndpointCheck::kForeign || check == KeyEndpointCheck::kUnverifiable) {
        // Nothing goes out: not the request, and not the address in a navigation either.
        platform::ShowPlayNotice(RefusalNotice(check));
        PlayNoticeShown() = true;
        return;
    }
    if (PlayNoticeShown()) {
        platform::ClearPlayNotice();
        PlayNoticeShown() = false;
    }
    // Where nothing listens, the request could only fail, and asking anyway would hand the
    // address to whoever took the port in the meantime.
    const Text prefix = check == KeyEndpointCheck::kAsk ? HttpRequest(kKeyEndpoint) : Text();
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
