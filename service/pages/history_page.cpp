#include "pages/history_page.h"

#include <cmath>

#include "pages/page_assets.h"
#include "pages/play_page.h"
#include "text/html_escape.h"
#include "text/percent_decode.h"
#include "text/percent_encode.h"
#include "text/utf8.h"

namespace miravue::player_service {

namespace {

// What the page calls a play: its title, else the file name its address ends in.
std::string DisplayName(const HistoryEntry& entry) {
    if (!entry.title.empty()) {
        return entry.title;
    }
    const std::string_view address = entry.address;
    const std::string_view path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const bool has_path = slash != std::string_view::npos && path.find("://") + 2 < slash;
    const std::string name = has_path ? PercentDecode(path.substr(slash + 1)) : std::string();
    return name.empty() || !IsValidUtf8(name) ? entry.address : name;
}

std::string RemoveAction(const HistoryEntry& entry) {
    return "/history/remove?u=" + PercentEncodeComponent(entry.address) +
           "&f=" + std::to_string(entry.file);
}

}  // namespace

std::string ClockText(double seconds) {
    const auto total = static_cast<long long>(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (total >= 3600) {
        return std::to_string(total / 3600) + ":" + two(total / 60 % 60) + ":" + two(total % 60);
    }
    return std::to_string(total / 60) + ":" + two(total % 60);
}

std::string AgoText(std::int64_t seconds) {
    if (seconds < 60) {
        return "just now";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min ago";
    }
    if (seconds < 86400) {
        return std::to_string(seconds / 3600) + " h ago";
    }
    const std::int64_t days = seconds / 86400;
    return days == 1 ? "yesterday" : std::to_string(days) + " days ago";
}

std::string RenderHistoryPage(const std::vector<HistoryEntry>& entries, std::int64_t now,
                              bool enabled, std::string_view notice, const HistoryLinks& links) {
    std::string html;
    AppendPageHead(html, /*history_link=*/false, links.page_token);
    html += "<section class=\"card history\"><h1>History</h1>\n";
    if (!notice.empty()) {
        html += "<p class=\"note\" id=\"history-notice\">" + HtmlEscape(notice) + "</p>\n";
    }
    if (!enabled) {
        html +=
            "<p class=\"note\">The history is off: the player service was started with "
            "--no-history.</p>";
    } else if (entries.empty()) {
        html +=
            "<p class=\"note\">Nothing played yet. What you play with F9 or a dropped "
            ".torrent file shows here, newest first.</p>";
    } else {
        html +=
            "<button id=\"clear\" type=\"button\" data-action=\"/history/clear\">Clear "
            "history</button>\n<table id=\"entries\">\n";
        int number = 0;
        for (const HistoryEntry& entry : entries) {
            const std::string name = DisplayName(entry);
            // The first nine are a key away.
            html += "<tr><td class=\"number\">";
            if (++number <= 9) {
                html += std::to_string(number);
            }
            html += "</td><td class=\"title\"><a class=\"play\" href=\"" +
                    HtmlEscape(links.play ? links.play(entry) : "#") + "\">" + HtmlEscape(name) +
                    "</a><div class=\"address\">" + HtmlEscape(entry.address) + "</div></td>";
            html += "<td>" + ClockText(entry.position);
            if (entry.duration > 0) {
                html += " of " + ClockText(entry.duration);
            }
            html += "</td><td>" + AgoText(now - entry.when) + "</td>";
            html += "<td><button type=\"button\" data-action=\"" + HtmlEscape(RemoveAction(entry)) +
                    "\">Remove</button></td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</section>\n</main>\n<footer>Miravue reference player service</footer>\n";
    html += PageScriptTags("history");
    html += "</body></html>\n";
    return html;
}

}  // namespace miravue::player_service
