/*
 * Tests how a Language is chosen from a browser's Accept-Language header and from locale
 * variables. Each parameterized case holds a name, which PrintTo and the name generator use so
 * failures and test names show it, plus an input and whether Chinese is expected. Every case
 * checks that LanguageTag of the choice is "zh-CN" or "en". LanguageFromLocale reads variables
 * through a callback, so the cases feed it a map instead of the real environment.
 */
#include "common/i18n/language.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace miravue::i18n {

namespace {

// Used as a fallback that differs from English, so a test can tell "fell back" apart from "picked
// English".
const Language kChinese = *LanguageFromName("zh_CN");

// chinese true expects the tag "zh-CN"; false expects "en".
struct AcceptCase {
    const char* name;
    const char* header;
    bool chinese;
};

// Found by argument-dependent lookup in this namespace, so gtest prints the case name instead of
// dumping the struct's bytes.
void PrintTo(const AcceptCase& c, std::ostream* out) {
    *out << c.name;
}

class AcceptLanguageTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptLanguageTest, ChoosesTheBrowsersFirstKnownLanguage) {
    const Language chosen = LanguageFromAcceptLanguage(GetParam().header);
    // The header is streamed after the check so a failure shows which header was read.
    EXPECT_EQ(LanguageTag(chosen), GetParam().chinese ? "zh-CN" : "en") << GetParam().header;
}

// Quality decides before position: "en;q=0.5, zh-CN;q=0.8" picks Chinese, while "en-US, zh-CN"
// with equal quality keeps the first. A quality of 0 or one that does not parse removes the entry.
// Empty entries and a wildcard are passed over, so ";;;,,,q=,zh;" still finds zh.
INSTANTIATE_TEST_SUITE_P(
    Headers, AcceptLanguageTest,
    ::testing::Values(AcceptCase{"WebKitGtkInZhCn", "zh-cn, zh;q=0.90, en-us;q=0.80, en;q=0.70",
                                 true},
                      AcceptCase{"WebKitGtkInEnUs", "en-us, en;q=0.90", false},
                      AcceptCase{"InternetExplorerInChinese", "zh-CN", true},
                      AcceptCase{"TraditionalFallsBackToSimplified", "zh-TW", true},
                      AcceptCase{"HongKongFallsBackToSimplified", "zh-HK,en;q=0.5", true},
                      AcceptCase{"ScriptSubtag", "zh-Hans-CN", true},
                      AcceptCase{"CaseDoesNotMatter", "ZH-cn", true},
                      AcceptCase{"UnderscoreAsALocaleWritesIt", "zh_CN", true},
                      AcceptCase{"OtherLanguageReadsEnglish", "fr-FR,fr;q=0.9", false},
                      AcceptCase{"UnknownFirstIsPassedOver", "fr, zh-CN;q=0.5", true},
                      AcceptCase{"HigherQualityWins", "en;q=0.5, zh-CN;q=0.8", true},
                      AcceptCase{"EqualQualityKeepsOrder", "en-US, zh-CN", false},
                      AcceptCase{"QualityZeroIsRefusal", "zh-CN;q=0, en", false},
                      AcceptCase{"QualityWithThreeDecimals", "en;q=0.001, zh;q=0.002", true},
                      AcceptCase{"UnreadableQualityIsRefusal", "zh-CN;q=high, en;q=0.1", false},
                      AcceptCase{"Empty", "", false}, AcceptCase{"OnlyAWildcard", "*", false},
                      AcceptCase{"Garbage", ";;;,,,q=,zh;", true},
                      AcceptCase{"SpacesAndTabs", " \tzh-CN \t; q=0.9 ", true}),
    [](const ::testing::TestParamInfo<AcceptCase>& p) { return p.param.name; });

// The second argument replaces English as the result when no entry names a known language. An
// entry that does name English still wins over it.
TEST(AcceptLanguageTest, NamesNoLanguageGivesTheFallback) {
    EXPECT_EQ(LanguageFromAcceptLanguage("", kChinese), kChinese);
    EXPECT_EQ(LanguageFromAcceptLanguage("fr, de", kChinese), kChinese);
    EXPECT_EQ(LanguageFromAcceptLanguage("en", kChinese), kEnglish);
}

// The header is 10000 entries of 13 characters, about 130000 bytes, with zh-CN last. Read in full
// it would give Chinese, since xx-YY is unknown. English shows that the parser stops before
// reaching the end.
TEST(AcceptLanguageTest, AHugeHeaderIsReadOnlyInPart) {
    std::string header;
    for (int i = 0; i < 10000; ++i) {
        header += "xx-YY;q=0.5, ";
    }
    header += "zh-CN";
    EXPECT_EQ(LanguageFromAcceptLanguage(header), kEnglish);
}

// variables maps a variable name to its value; a name not in the map acts as unset.
struct LocaleCase {
    const char* name;
    std::map<std::string, std::string> variables;
    bool chinese;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, ReadsTheVariablesAsGettextDoes) {
    const auto& variables = GetParam().variables;
    // A missing variable reads as the empty string, which the EmptyLcAllIsUnset case shows is
    // treated the same as unset.
    const Language chosen = LanguageFromLocale([&](std::string_view name) {
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::string() : found->second;
    });
    EXPECT_EQ(LanguageTag(chosen), GetParam().chinese ? "zh-CN" : "en");
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG. The LANGUAGE list is read first, skipping
// unknown entries, but it counts for nothing when the locale is C or is not set at all. C.UTF-8
// gives English even over a Chinese LANG, and zh_TW reads as Chinese.
INSTANTIATE_TEST_SUITE_P(
    Variables, LocaleTest,
    ::testing::Values(
        LocaleCase{"LangZhCn", {{"LANG", "zh_CN.UTF-8"}}, true},
        LocaleCase{"LangEnUs", {{"LANG", "en_US.UTF-8"}}, false},
        LocaleCase{"LangGb18030", {{"LANG", "zh_CN.GB18030"}}, true},
        LocaleCase{"LangTaiwanBig5", {{"LANG", "zh_TW.Big5"}}, true},
        LocaleCase{"LangWithModifier", {{"LANG", "zh_CN.UTF-8@stroke"}}, true},
        LocaleCase{"LcAllBeforeLang", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, false},
        LocaleCase{"LcMessagesBeforeLang",
                   {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}},
                   true},
        LocaleCase{"EmptyLcAllIsUnset", {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, true},
        LocaleCase{"LanguageListFirst", {{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, true},
        LocaleCase{
            "LanguageListSkipsUnknown", {{"LANGUAGE", "fr:zh_CN"}, {"LANG", "en_US.UTF-8"}}, true},
        LocaleCase{"LanguageListOfUnknownsReadsEnglish",
                   {{"LANGUAGE", "fr:de"}, {"LANG", "zh_CN.UTF-8"}},
                   false},
        LocaleCase{"LanguageIgnoredUnderC", {{"LANGUAGE", "zh_CN"}, {"LANG", "C"}}, false},
        LocaleCase{"LanguageIgnoredWithoutLocale", {{"LANGUAGE", "zh_CN"}}, false},
        LocaleCase{"CUtf8", {{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, false},
        LocaleCase{"NothingSet", {}, false}),
    [](const ::testing::TestParamInfo<LocaleCase>& p) { return p.param.name; });

}  // namespace
}  // namespace miravue::i18n
