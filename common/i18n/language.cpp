#include "common/i18n/language.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "common/i18n/catalog.h"

namespace miravue::i18n {

namespace {

// An Accept-Language header longer than this many entries is someone's test, not a desktop.
constexpr std::size_t kMaxAcceptEntries = 32;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x == '_' ? '-' : x) == Lower(y == '_' ? '-' : y);
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// "zh_CN.UTF-8@stroke" -> "zh_CN"; "zh-Hans-CN" stays.
std::string_view BareName(std::string_view name) {
    return name.substr(0, std::min(name.find('.'), name.find('@')));
}

std::string_view LanguagePart(std::string_view name) {
    return name.substr(0, std::min(name.find('-'), name.find('_')));
}

// A quality "q=0.8" as thousandths; -1 when it cannot be read (the entry then counts as 0).
int Quality(std::string_view parameters) {
    for (size_t start = 0; start < parameters.size();) {
        const size_t end = std::min(parameters.find(';', start), parameters.size());
        const std::string_view parameter = Trim(parameters.substr(start, end - start));
        start = end + 1;
        if (parameter.size() < 3 || Lower(parameter[0]) != 'q' || parameter[1] != '=') {
            continue;
        }
        const std::string_view value = parameter.substr(2);
        int thousandths = 0, digits = 0;
        bool point = false;
        for (const char c : value) {
            if (c == '.' && !point) {
                point = true;
            } else if (c >= '0' && c <= '9' && (!point || digits < 3)) {
                thousandths = thousandths * 10 + (c - '0');
                digits += point ? 1 : 0;
            } else if (!(c >= '0' && c <= '9')) {
                return -1;
            }
        }
        for (; digits < 3; ++digits) {
            thousandths *= 10;
        }
        return std::min(thousandths, 1000);
    }
    return 1000;
}

}  // namespace

void PrintTo(Language language, std::ostream* out) {
    *out << LanguageTag(language);
}

std::string_view LanguageTag(Language language) {
    return language.catalog < kCatalogCount ? kCatalogs[language.catalog].tag : "en";
}

const Language* LanguageFromName(std::string_view name) {
    static const Language english = kEnglish;
    static std::vector<Language> languages = [] {
        std::vector<Language> all;
        for (std::size_t i = 0; i < kCatalogCount; ++i) {
            all.push_back(Language{i});
        }
        return all;
    }();
    const std::string_view bare = BareName(Trim(name));
    if (bare.empty() || bare == "*") {
        return nullptr;
    }
    // English is the source language: it has no catalog, and a reader who puts it first
    // gets it rather than a language listed after it.
    if (bare == "C" || bare == "POSIX" || SameName(LanguagePart(bare), "en")) {
        return &english;
    }
    for (std::size_t i = 0; i < kCatalogCount; ++i) {
        if (SameName(bare, kCatalogs[i].name)) {
            return &languages[i];
        }
    }
    for (std::size_t i = 0; i < kCatalogCount; ++i) {
        if (SameName(LanguagePart(bare), LanguagePart(kCatalogs[i].name))) {
            return &languages[i];
        }
    }
    return nullptr;
}

Language LanguageFromAcceptLanguage(std::string_view header, Language fallback) {
    struct Choice {
        Language language;
        int quality;
    };
    std::vector<Choice> choices;
    std::size_t entries = 0;
    for (size_t start = 0; start < header.size() && entries++ < kMaxAcceptEntries;) {
        const size_t end = std::min(header.find(',', start), header.size());
        const std::string_view entry = header.substr(start, end - start);
        start = end + 1;
        const size_t semicolon = std::min(entry.find(';'), entry.size());
        const int quality = Quality(entry.substr(std::min(semicolon + 1, entry.size())));
        if (quality <= 0) {
            continue;
        }
        if (const Language* language = LanguageFromName(entry.substr(0, semicolon))) {
            choices.push_back({*language, quality});
        }
    }
    // Stable: equal qualities keep the header's order, as the browser listed them.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const Choice& a, const Choice& b) { return a.quality > b.quality; });
    return choices.empty() ? fallback : choices.front().language;
}

Language LanguageFromLocale(const std::function<std::string(std::string_view)>& variable) {
    std::string locale;
    for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        if (!locale.empty()) {
            break;
        }
    }
    const std::string_view bare = BareName(locale);
    // gettext ignores LANGUAGE under the C locale: a program run with LANG=C means English.
    // LANGUAGE, where it counts, replaces the locale for texts: a list of languages that have
    // no catalog reads English, as gettext shows the original texts.
    const std::string list = variable("LANGUAGE");
    if (!locale.empty() && bare != "C" && bare != "POSIX" && !list.empty()) {
        for (size_t start = 0; start < list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (const Language* language =
                    LanguageFromName(std::string_view(list).substr(start, end - start))) {
                return *language;
            }
            start = end + 1;
        }
        return kEnglish;
    }
    const Language* language = LanguageFromName(locale);
    return language ? *language : kEnglish;
}

}  // namespace miravue::i18n
