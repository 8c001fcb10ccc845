// Fuzzes the relay's HLS playlist rewrite on its own: the bytes are a playlist as a media
// server might send it. Checks more than that nothing crashes: no line of the answer names an
// address the relay did not take (a relative one would name the service's own origin), every
// address handed to the relay is an http(s) one, and the answer reads again line for line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fetch/http_url.h"
#include "resolve/hls_playlist.h"
#include "resolve/hls_playlist_rewrite.h"
#include "text/ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

using namespace miravue::player_service;

constexpr std::string_view kRelayed = "/relay/0123/";

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool AddressMayStay(std::string_view address) {
    return address.starts_with(kRelayed) || StartsWithNoCase(address, "data:") ||
           StartsWithNoCase(address, "skd:");
}

std::string Rewrite(std::string_view playlist) {
    const HttpUrl base{"https", "cdn.example", 443, "/live/a/index.m3u8?sig=1"};
    size_t count = 0;
    return RewritePlaylistAddresses(playlist, base, [&](const std::string& absolute, bool) {
        Check(ParseHttpUrl(absolute).has_value());
        return std::string(kRelayed) + std::to_string(count++);
    });
}

// Every address in a URI line or a URI attribute of the answer may reach the page.
size_t CheckAnswer(std::string_view answer) {
    Check(answer.find('\r') == std::string_view::npos);
    Check(answer.empty() || answer.ends_with('\n'));
    size_t lines = 0;
    for (const std::string_view text : SplitPlaylistLines(answer)) {
        ++lines;
        const HlsLine line = ReadPlaylistLine(text);
        Check(line.kind != HlsLineKind::kUnreadable);
        if (line.kind == HlsLineKind::kUri) {
            Check(AddressMayStay(line.value));
        }
        if (line.kind != HlsLineKind::kTag || line.value.find("URI=") == std::string_view::npos) {
            continue;
        }
        const auto attributes = ParseAttributeList(line.value);
        if (!attributes) {
            continue;  // a tag that names no address, written as it came
        }
        for (const HlsAttribute& attribute : *attributes) {
            Check(attribute.name != "URI" || AddressMayStay(attribute.value));
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view playlist(reinterpret_cast<const char*>(data), size);
    const std::string answer = Rewrite(playlist);
    const size_t lines = CheckAnswer(answer);
    // The answer is a playlist the rewrite reads whole: nothing of it is left out again.
    const std::string again = Rewrite(answer);
    Check(CheckAnswer(again) == lines);
    return 0;
}
