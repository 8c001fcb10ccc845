#pragma once
// Which of the built-in languages a viewer reads, from what their desktop or browser says.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace miravue::i18n {

// One of the catalogs (i18n/catalog.h); English, the source language, is the default.
struct Language {
    std::size_t catalog = 0;
    friend bool operator==(Language, Language) = default;
};

inline constexpr Language kEnglish{};

// Its tag, for test output.
void PrintTo(Language language, std::ostream* out);

// The page's lang attribute and the name a page script looks its catalog up by: "en", "zh-CN".
std::string_view LanguageTag(Language language);

// The first language of a list that a catalog speaks: "zh-CN" or "zh_CN.UTF-8" exactly, else a
// catalog of the same language ("zh-TW" reads Simplified Chinese rather than English).
// Unknown names go on to the next; "en" (or "C", "POSIX") ends the search with English.
// Null when nothing in the list decides.
const Language* LanguageFromName(std::string_view name);

// From an Accept-Language header: its languages by quality, ties in their order; `fallback`
// when none is known or the header is empty or malformed.
Language LanguageFromAcceptLanguage(std::string_view header, Language fallback = kEnglish);

// From the locale's variables, as gettext reads them: LANGUAGE (a colon-separated list, counted
// only when the locale is not C), LC_ALL, LC_MESSAGES, LANG; the first set one decides.
// `variable` returns an unset variable as empty.
Language LanguageFromLocale(const std::function<std::string(std::string_view)>& variable);

}  // namespace miravue::i18n
