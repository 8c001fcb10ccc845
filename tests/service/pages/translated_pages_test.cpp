// Every page the service renders says everything in the viewer's language: rendered in
// Simplified Chinese, no English word is left outside the addresses, names and commands a
// page shows as they are; rendered in English, no Chinese. A text added to a page without
// going through the catalog fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/i18n/translate.h"
#include "pages/history_page.h"
#include "pages/play_page.h"
#include "pages/torrent_page.h"
#include "resolve/address.h"

namespace miravue::player_service {
namespace {

// The Simplified Chinese language looked up by name; dereferenced at once, so the catalog must
// know zh_CN for any test here to run.
const i18n::Language kChinese = *i18n::LanguageFromName("zh_CN");
constexpr char kHash[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kMagnet[] = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";

// What a reader sees: no scripts, styles, tags or attributes; entities as the characters
// the pages use.
std::string VisibleText(std::string html) {
    // Drops script and style elements with their contents first; \1 makes the closing tag match
    // the opening one, and the lazy match stops at the first close. Removing tags alone would
    // leave script code to be counted as words.
    html = std::regex_replace(html, std::regex("<(script|style)[^>]*>[\\s\\S]*?</\\1>"), " ");
    html = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    // Only the entities these pages use are mapped. Each is replaced until none is left, which
    // ends because no replacement contains its own entity.
    for (const auto& [entity, text] :
         std::vector<std::pair<std::string, std::string>>{{"&#9654;", "▶"},
                                                          {"&#9664;", "◀"},
                                                          {"&hellip;", "…"},
                                                          {"&amp;", "&"},
                                                          {"&quot;", "\""}}) {
        for (size_t at; (at = html.find(entity)) != std::string::npos;) {
            html.replace(at, entity.size(), text);
        }
    }
    return html;
}

// The words of `text` in Latin letters, once what a page shows as it is has been taken out.
std::vector<std::string> LatinWords(std::string text, const std::vector<std::string>& as_is) {
    for (const std::string& kept : as_is) {
        for (size_t at; (at = text.find(kept)) != std::string::npos;) {
            text.replace(at, kept.size(), " ");
        }
    }
    std::vector<std::string> words;
    // Only runs of two or more Latin letters count. Stray single letters, such as a unit, or the x
    // in a token, are not words.
    const std::regex word("[A-Za-z]{2,}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        words.push_back(it->str());
    }
    return words;
}

bool HasChinese(const std::string& text) {
    // The CJK ideographs' UTF-8 lead bytes (U+4E00 to U+9FFF) and the full-width forms.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        // Any three-byte UTF-8 character whose lead byte is from 0xE4 to 0xE9 counts as Chinese.
        // For example, 刚 (U+521A) is E5 88 9A. The arrows and ellipsis the pages use lead with
        // 0xE2, so they never count.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xE4 && lead <= 0xE9) {
            return true;
        }
        if (lead == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            return true;
        }
    }
    return false;
}

// One page to render, as a function of language so each test renders it in the language it checks.
struct PageCase {
    const char* name;
    std::function<std::string(i18n::Language)> render;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

std::string PlayPage(std::string_view address, i18n::Language language) {
    PagePlan plan = PlanPage(ReadAddress(address));
    plan.language = language;
    // A fixed page token stands in the plan, so pages that put it in links render the same each
    // time.
    plan.page_token = "token";
    return RenderPlayPage(plan);
}

std::string HistoryPage(std::vector<HistoryEntry> entries, bool enabled, std::string notice,
                        i18n::Language language) {
    // Every entry links to the same address; the language is carried in the links for the history
    // page to use.
    const HistoryLinks links{"token", [](const HistoryEntry&) { return "/play?t=x"; }, language};
    // The current time is fixed at 1'000'000, so the ages of entries in kEntries do not depend on
    // the clock.
    return RenderHistoryPage(entries, 1'000'000, enabled, notice, links);
}

// The sixth fields lie 30 s, 2 h, one day and five days below the 1'000'000 that HistoryPage
// passes. That makes the page show several different ago texts, each of which must be translated.
const std::vector<HistoryEntry> kEntries = {
    {"http://films.example/Night.mp4", -1, "", 2467, 5400, 1'000'000 - 30, {}},
    {kMagnet, 2, "Series/E02.mkv", 61, 0, 1'000'000 - 7200, {}},
    {"http://films.example/a.webm", -1, "Sea", 5, 90, 1'000'000 - 86400, {}},
    {"http://films.example/b.webm", -1, "Sky", 5, 90, 1'000'000 - 5 * 86400, {}},
};

class TranslatedPageTest : public ::testing::TestWithParam<PageCase> {};

// Shown as they are in either language: the addresses and names of these pages, the
// program's name, keys, commands and file types.
const std::vector<std::string> kAsIs = {
    "http://films.example/Night.mp4",
    "http://films.example/a.webm",
    "http://films.example/b.webm",
    "https://films.example/page",
    kMagnet,
    kHash,
    "Series/E02.mkv",
    "Night.mp4",
    "Sea",
    "Sky",
    "ftp://films.example/x",
    "/var/state/history.json.broken-x",
    "Miravue",
    "Linux",
    "BitTorrent",
    "F9",
    "Ctrl+H",
    ".torrent",
    "--no-history",
    "/key",
    "/play",
    " http ",
    " https ",
    "BitTorrent",
};

TEST_P(TranslatedPageTest, ChineseLeavesNoEnglishWord) {
    const std::string text = VisibleText(GetParam().render(kChinese));
    // The leftover words are printed with the whole visible text, so a failure names what was not
    // translated.
    EXPECT_TRUE(LatinWords(text, kAsIs).empty())
        << "not translated: " << ::testing::PrintToString(LatinWords(text, kAsIs)) << "\n"
        << text;
    // Requiring some Chinese stops a page that renders no text at all from passing for translated.
    EXPECT_TRUE(HasChinese(text)) << text;
}

TEST_P(TranslatedPageTest, EnglishHasNoChinese) {
    const std::string text = VisibleText(GetParam().render(i18n::kEnglish));
    EXPECT_FALSE(HasChinese(text)) << text;
    // Likewise, an English page must have some words left after the as-is entries are removed.
    EXPECT_FALSE(LatinWords(text, kAsIs).empty());
}

TEST_P(TranslatedPageTest, PageNamesItsLanguageForItsScripts) {
    // The html lang attribute uses the hyphenated form zh-CN, while the catalog name looked up
    // above is zh_CN.
    EXPECT_NE(GetParam().render(kChinese).find("<html lang=\"zh-CN\">"), std::string::npos);
    EXPECT_NE(GetParam().render(i18n::kEnglish).find("<html lang=\"en\">"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TranslatedPageTest,
    ::testing::Values(
        PageCase{"Media",
                 [](i18n::Language l) { return PlayPage("http://films.example/Night.mp4", l); }},
        PageCase{"WebPage",
                 [](i18n::Language l) { return PlayPage("https://films.example/page", l); }},
        PageCase{"Text", [](i18n::Language l) { return PlayPage("ftp://films.example/x", l); }},
        PageCase{"Empty", [](i18n::Language l) { return PlayPage("", l); }},
        PageCase{"MagnetWithoutEngine", [](i18n::Language l) { return PlayPage(kMagnet, l); }},
        PageCase{"Torrent",
                 [](i18n::Language l) { return RenderTorrentPage(kMagnet, kHash, "token", l); }},
        PageCase{"Foreign",
                 [](i18n::Language l) {
                     // A foreign play page shows the address as it is; the address is in kAsIs so
                     // only the surrounding text is checked.
                     return RenderForeignPlayPage("http://films.example/Night.mp4", l);
                 }},
        PageCase{"Message",
                 [](i18n::Language l) {
                     // Both texts go through i18n::Tr, so the Chinese case passes only if the
                     // catalog holds these exact English strings.
                     return RenderMessagePage(
                         i18n::Tr(l, "Not here"),
                         i18n::Tr(l,
                                  "This service answers /key, /play and what the player page "
                                  "asks for; there is nothing at this address."),
                         l);
                 }},
        PageCase{"HistoryWithPlays",
                 [](i18n::Language l) {
                     // The notice goes through TranslateText and holds a file path that is shown
                     // as it is; that path is listed in kAsIs.
                     return HistoryPage(
                         kEntries, true,
                         i18n::TranslateText(l,
                                             "The history file could not be read. It was kept "
                                             "as /var/state/history.json.broken-x and a new "
                                             "history started."),
                         l);
                 }},
        PageCase{"HistoryEmpty", [](i18n::Language l) { return HistoryPage({}, true, "", l); }},
        PageCase{"HistoryOff", [](i18n::Language l) { return HistoryPage({}, false, "", l); }}),
    [](const ::testing::TestParamInfo<PageCase>& p) { return p.param.name; });

// Without a language argument the English text is given. The cases cover 30 s, 300 s, 10800 s,
// 86400 s and 172800 s, which show as just now, minutes, hours, yesterday and days in each
// language.
TEST(AgoTextTest, SaysHowLongAgoInEachLanguage) {
    EXPECT_EQ(AgoText(30), "just now");
    EXPECT_EQ(AgoText(5 * 60), "5 min ago");
    EXPECT_EQ(AgoText(3 * 3600), "3 h ago");
    EXPECT_EQ(AgoText(86400), "yesterday");
    EXPECT_EQ(AgoText(2 * 86400), "2 days ago");
    EXPECT_EQ(AgoText(30, kChinese), "刚刚");
    EXPECT_EQ(AgoText(5 * 60, kChinese), "5 分钟前");
    EXPECT_EQ(AgoText(3 * 3600, kChinese), "3 小时前");
    EXPECT_EQ(AgoText(86400, kChinese), "昨天");
    EXPECT_EQ(AgoText(2 * 86400, kChinese), "2 天前");
}

}  // namespace
}  // namespace miravue::player_service
