/*
 * Turns yt-dlp's error output into a kind, a sentence for the viewer and the line yt-dlp itself
 * gave. LastErrorLine picks and cleans the last error from the whole output. ExplainYtDlpFailure
 * lowers that line to ASCII lower case, tries the phrase table in order, and gets the first
 * matching kind's text from ReasonFor; with no match, the line itself becomes the reason.
 * ExplainRefusal skips the table: the guard's refusal is the reason, and yt-dlp's line is only
 * kept alongside it.
 */
#include "resolve/ytdlp_failure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/i18n/translate.h"
#include "text/ascii.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// yt-dlp's last error, without its "ERROR: " prefix and the bracketed extractor and video id:
// the sentence about this page. An error can go on over indented lines; warnings before it
// are about other things. Without any "ERROR:" line, the last line said.
std::string LastErrorLine(std::string_view err) {
    // Splitting at every newline, a last one included, leaves a trailing empty line: "a\nb\n"
    // gives "a", "b", "". An empty output gives one empty line, so the vector is never empty.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= err.size();) {
        const size_t end = std::min(err.find('\n', start), err.size());
        lines.push_back(err.substr(start, end - start));
        start = end + 1;
    }
    size_t first = lines.size();
    // Walks back so the last ERROR line wins; first stays at lines.size() when there is none.
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].starts_with("ERROR: ")) {
            first = i;
            break;
        }
    }
    std::string message;
    if (first == lines.size()) {
        // With no ERROR line, takes the nearest non-empty trimmed line from the end, so trailing
        // blank lines are passed over; all blank leaves the message empty.
        for (size_t i = lines.size(); i-- > 0 && message.empty();) {
            message = std::string(TrimAscii(lines[i]));
        }
    } else {
        std::string_view line = lines[first].substr(7);
        // Only a line that opens with a bracket loses the extractor's "[name] " and then an id: in
        // "ERROR: [youtube] abc123: Private video" both go, leaving "Private video".
        if (line.starts_with("[")) {
            const size_t close = line.find("] ");
            if (close != std::string_view::npos) {
                line.remove_prefix(close + 2);
            }
            // The video's id, which means nothing to a viewer ("None" on a generic page).
            const size_t colon = line.find(": ");
            // Text before ": " counts as an id only when it is at most 64 characters and has no
            // space, so "Unable to download webpage: ..." keeps its start.
            if (colon != std::string_view::npos && colon <= 64 &&
                line.substr(0, colon).find(' ') == std::string_view::npos) {
                line.remove_prefix(colon + 2);
            }
        }
        message = std::string(TrimAscii(line));
        // Only lines that start with a space continue the error; they are joined with single
        // spaces, and the first unindented line ends it.
        for (size_t i = first + 1; i < lines.size() && lines[i].starts_with(" "); ++i) {
            message += " " + std::string(TrimAscii(lines[i]));
        }
    }
    // The cap is in bytes and applies after joining: a longer message keeps its first 400.
    constexpr size_t kMaxMessage = 400;
    return message.substr(0, std::min(message.size(), kMaxMessage));
}

// Rows with fewer than ten phrases leave the rest as empty string views, which ExplainYtDlpFailure
// skips, since finding an empty phrase succeeds on every line.
struct Pattern {
    YtDlpFailureKind kind;
    std::array<std::string_view, 10> phrases;  // lower case; any one of them
};

// In the order they are tried: a line can name two things ("Private video. Sign in if you've
// been granted access", a failed download followed by "please report this issue"), and the
// first kind that fits is the one that tells the viewer most.
constexpr std::array<Pattern, 7> kPatterns = {{
    {YtDlpFailureKind::kDrm, {"drm protect", "drm-protect", "uses drm", "widevine"}},
    {YtDlpFailureKind::kGeoBlocked,
     {"geo restrict", "geo-restrict", "not available from your location",
      "not made this video available in your country", "not available in your country",
      "blocked in your country", "your country"}},
    {YtDlpFailureKind::kUnavailable,
     {"private video", "this video is private", "has been removed", "video unavailable",
      "no longer available", "does not exist", "http error 404", "has been terminated"}},
    {YtDlpFailureKind::kLoginNeeded,
     {"sign in", "log in", "login", "confirm your age", "age-restricted", "requires authentication",
      "registered users", "members-only"}},
    {YtDlpFailureKind::kUnsupported, {"unsupported url"}},
    {YtDlpFailureKind::kNetwork,
     {"unable to download", "timed out", "connection refused", "name or service not known",
      "temporary failure in name resolution", "network is unreachable", "connection reset",
      "http error 5", "http error 403", "http error 429"}},
    {YtDlpFailureKind::kTooOld,
     {"unable to extract", "please report this issue", "yt-dlp -u", "update to the latest",
      "is too old"}},
}};

// kRefused and kOther get an empty string here; no row of kPatterns names either, so
// ExplainYtDlpFailure never asks for them.
std::string ReasonFor(YtDlpFailureKind kind) {
    switch (kind) {
        case YtDlpFailureKind::kLoginNeeded:
            return N_(
                "the site shows this video only to a signed-in viewer (an account, or a "
                "confirmed age). To play it here, start the player service with "
                "--cookies-from-browser and the browser you are signed in with");
        case YtDlpFailureKind::kGeoBlocked:
            return N_(
                "the site does not offer this video in the country this computer "
                "connects from");
        case YtDlpFailureKind::kDrm:
            return N_(
                "this video is protected with DRM (encrypted for the site's own player), "
                "so it cannot be played here at all");
        case YtDlpFailureKind::kUnavailable:
            return N_("the video is not there any more, or it is private");
        case YtDlpFailureKind::kUnsupported:
            return N_(
                "no video was found on this page, and the site is not one the page "
                "reader knows");
        case YtDlpFailureKind::kNetwork:
            return N_(
                "the site could not be reached, or refused to answer this player; check "
                "the connection and press F9 again");
        case YtDlpFailureKind::kTooOld:
            return N_(
                "yt-dlp, which reads the site for the player, could not read it: the site "
                "has probably changed since this yt-dlp was made. Update it (yt-dlp -U, "
                "pip install -U yt-dlp, or your system's package manager) and press F9 "
                "again");
        case YtDlpFailureKind::kRefused:
        case YtDlpFailureKind::kOther:
            break;
    }
    return {};
}

}  // namespace

YtDlpFailure ExplainYtDlpFailure(std::string_view err) {
    YtDlpFailure failure;
    failure.line = LastErrorLine(err);
    const std::string lowered = AsciiLowered(failure.line);
    // Rows are tried first, then the phrases within each row, by substring of the lowered line,
    // and the first hit returns: "Private video. Sign in if you've been granted access" contains
    // "private video", so it is kUnavailable although "sign in" is there too.
    for (const Pattern& pattern : kPatterns) {
        for (const std::string_view phrase : pattern.phrases) {
            if (!phrase.empty() && lowered.find(phrase) != std::string::npos) {
                failure.kind = pattern.kind;
                failure.reason = ReasonFor(pattern.kind);
                return failure;
            }
        }
    }
    // With no match the reason is yt-dlp's own line, which YtDlpResolver::RunThrough recognises by
    // reason equal to line and then adds no details; for an empty line RunThrough reports the exit
    // code instead.
    failure.reason = failure.line.empty() ? N_("yt-dlp could not read the page") : failure.line;
    return failure;
}

// The kind is always kRefused, only this one refusal's host goes into the text, and yt-dlp's line
// is kept for details whatever it says.
YtDlpFailure ExplainRefusal(const ProxyRefusal& refusal, std::string_view err) {
    YtDlpFailure failure;
    failure.kind = YtDlpFailureKind::kRefused;
    failure.line = LastErrorLine(err);
    switch (refusal.kind) {
        case ProxyRefusalKind::kInternal:
            failure.reason = Fill(N_("the page sent the player to {0}, an address on this "
                                     "computer or its local network that the copied address did "
                                     "not name; the player does not go there for a web page"),
                                  {refusal.host});
            break;
        case ProxyRefusalKind::kOtherSite:
            failure.reason = Fill(N_("the page sent the player on to another site ({0}), and the "
                                     "player signs in with your browser's cookies only on the site "
                                     "you copied. Copy the address of the page on that site itself "
                                     "to play it"),
                                  {refusal.host});
            break;
    }
    return failure;
}

}  // namespace miravue::player_service
