#pragma once
// yt-dlp's failures in a viewer's words. Its error lines are written for people who run it in a
// terminal ("Use --cookies-from-browser or --cookies for the authentication", "HTTP Error 403:
// Forbidden"); the page says what happened and what, if anything, the viewer can do, and keeps
// yt-dlp's own line for the curious.

#include <string>
#include <string_view>

#include "fetch/proxy_refusal.h"

namespace miravue::player_service {

enum class YtDlpFailureKind {
    kLoginNeeded,  // sign-in, age confirmation, members only
    kGeoBlocked,
    kDrm,          // encrypted: no player without the site's own can play it
    kUnavailable,  // removed, private, not there
    kUnsupported,  // no extractor for the site
    kNetwork,      // the site could not be reached or did not answer
    kTooOld,       // the site changed since this yt-dlp was made
    kRefused,      // the page led yt-dlp where the service does not let it go
    kOther,
};

struct YtDlpFailure {
    YtDlpFailureKind kind = YtDlpFailureKind::kOther;
    std::string reason;  // for the page, in a viewer's words
    std::string line;    // what yt-dlp said: its last error line, without its prefixes
};

// `err` is yt-dlp's whole error output.
YtDlpFailure ExplainYtDlpFailure(std::string_view err);

// When the service's guard refused a request the page led yt-dlp to make: that is why the page
// could not be read, whatever yt-dlp made of the refusal. `err` as above.
YtDlpFailure ExplainRefusal(const ProxyRefusal& refusal, std::string_view err);

}  // namespace miravue::player_service
