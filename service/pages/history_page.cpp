/*
 * Builds the history page's HTML. It starts with the shared head and then an optional notice.
 * After that comes a note that the history is off, a note that it is empty, or a table of entries.
 * Each row has a key number for the first nine, a play link, the position and duration, the age
 * and a remove button. All entry text passes through HtmlEscape, and the play link comes from
 * links.play, or '#' when that is unset. ClockText and AgoText turn seconds into the times shown.
 */
#include "pages/history_page.h"

#include <cmath>

#include "common/i18n/translate.h"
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
    // The query and fragment are cut off before the file name is looked for.
    const std::string_view path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const bool has_path = slash != std::string_view::npos && path.find("://") + 2 < slash;
    const std::string name = has_path ? PercentDecode(path.substr(slash + 1)) : std::string();
    // A name that decodes to nothing or to invalid UTF-8 falls back to the whole address.
    return name.empty() || !IsValidUtf8(name) ? entry.address : name;
}

std::string RemoveAction(const HistoryEntry& entry) {
    // The entry is named by its percent-encoded address together with its file field, so the
    // address cannot break the query.
    return "/history/remove?u=" + PercentEncodeComponent(entry.address) +
           "&f=" + std::to_string(entry.file);
}

}  // namespace

std::string ClockText(double seconds) {
    // Negative, NaN and infinite values show as 0:00, and fractions of a second are dropped.
    const auto total = static_cast<long long>(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    // 3723 s gives 1 hour, 3723/60%60 = 2 and 3723%60 = 3, so "1:02:03"; 2467 s stays under an
    // hour and gives "41:07".
    if (total >= 3600) {
        return std::to_string(total / 3600) + ":" + two(total / 60 % 60) + ":" + two(total % 60);
    }
    return std::to_string(total / 60) + ":" + two(total % 60);
}

std::string AgoText(std::int64_t seconds, i18n::Language language) {
    using i18n::Fill;
    using i18n::TrN;
    // Negative ages, as when an entry's time is ahead of now, also read as just now.
    if (seconds < 60) {
        return std::string(i18n::Tr(language, "just now"));
    }
    if (seconds < 3600) {
        const std::int64_t minutes = seconds / 60;
        return Fill(TrN(language, "{0} min ago", "{0} min ago", minutes),
                    {std::to_string(minutes)});
    }
    if (seconds < 86400) {
        const std::int64_t hours = seconds / 3600;
        return Fill(TrN(language, "{0} h ago", "{0} h ago", hours), {std::to_string(hours)});
    }
    const std::int64_t days = seconds / 86400;
    // 90000 s is one whole day, so it reads "yesterday"; 200000 s gives 2 and the plural form.
    return days == 1
               ? std::string(i18n::Tr(language, "yesterday"))
               : Fill(TrN(language, "{0} day ago", "{0} days ago", days), {std::to_string(days)});
}

std::string RenderHistoryPage(const std::vector<HistoryEntry>& entries, std::int64_t now,
                              bool enabled, std::string_view notice, const HistoryLinks& links) {
    using i18n::Tr;
    const i18n::Language language = links.language;
    std::string html;
    AppendPageHead(html, language, /*history_link=*/false, links.page_token);
    html +=
        "<section class=\"card history\"><h1>" + HtmlEscape(Tr(language, "History")) + "</h1>\n";
    if (!notice.empty()) {
        html += "<p class=\"note\" id=\"history-notice\">" + HtmlEscape(notice) + "</p>\n";
    }
    if (!enabled) {
        html += "<p class=\"note\">" +
                HtmlEscape(Tr(language,
                              "The history is off: the player service was started with "
                              "--no-history.")) +
                "</p>";
    } else if (entries.empty()) {
        html += "<p class=\"note\">" +
                HtmlEscape(Tr(language,
                              "Nothing played yet. What you play with F9 or a dropped .torrent "
                              "file shows here, newest first.")) +
                "</p>";
    } else {
        html += "<button id=\"clear\" type=\"button\" data-action=\"/history/clear\">" +
                HtmlEscape(Tr(language, "Clear history")) + "</button>\n<table id=\"entries\">\n";
        int number = 0;
        for (const HistoryEntry& entry : entries) {
            const std::string name = DisplayName(entry);
            // The first nine are a key away.
            html += "<tr><td class=\"number\">";
            // Every row gets a number cell, but only the first nine show a number.
            if (++number <= 9) {
                html += std::to_string(number);
            }
            html += "</td><td class=\"title\"><a class=\"play\" href=\"" +
                    HtmlEscape(links.play ? links.play(entry) : "#") + "\">" + HtmlEscape(name) +
                    "</a><div class=\"address\">" + HtmlEscape(entry.address) + "</div></td>";
            html += "<td>";
            // Without a duration only the position shows, such as "3:05"; with one the result is
            // "3:05 of 41:07" in the viewer's language.
            html +=
                entry.duration > 0
                    ? HtmlEscape(i18n::Fill(Tr(language, "{0} of {1}"),
                                            {ClockText(entry.position), ClockText(entry.duration)}))
                    : ClockText(entry.position);
            // The age is now minus the entry's Unix time, with both counted in seconds.
            html += "</td><td>" + HtmlEscape(AgoText(now - entry.when, language)) + "</td>";
            html += "<td><button type=\"button\" data-action=\"" + HtmlEscape(RemoveAction(entry)) +
                    "\">" + HtmlEscape(Tr(language, "Remove")) + "</button></td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</section>\n";
    AppendPageFoot(html, language);
    // Scripts come after the footer, so the table exists before they run.
    html += PageScriptTags("history");
    html += "</body></html>\n";
    return html;
}

}  // namespace miravue::player_service
