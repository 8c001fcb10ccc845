/*
 * Tests the translation helpers: Tr looks up one catalog entry, TrN picks a plural form, Fill puts
 * arguments into numbered braces, and TranslateText matches a whole English message against
 * patterns, including its nested parts. Chinese is the target language and English is returned
 * unchanged. Text with no catalog entry falls through as the English.
 */
#include "common/i18n/translate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace miravue::i18n {
namespace {

// Obtained from its name so the tests do not depend on how a Language is built.
const Language kChinese = *LanguageFromName("zh_CN");

TEST(TrTest, FindsTheTranslationAndKeepsEnglishAsItIs) {
    EXPECT_EQ(Tr(kChinese, "History"), "播放记录");
    EXPECT_EQ(Tr(kEnglish, "History"), "History");
}

TEST(TrTest, TextWithoutTranslationStaysEnglish) {
    EXPECT_EQ(Tr(kChinese, "no catalog has this text"), "no catalog has this text");
    EXPECT_EQ(Tr(kChinese, ""), "");
}

// English takes the singular only when the count is 1, so both 0 and 7 take the plural. Chinese
// has a single form for any count.
TEST(TrNTest, EnglishHasTwoFormsChineseOne) {
    EXPECT_EQ(TrN(kEnglish, "{0} peer", "{0} peers", 1), "{0} peer");
    EXPECT_EQ(TrN(kEnglish, "{0} peer", "{0} peers", 0), "{0} peers");
    EXPECT_EQ(TrN(kEnglish, "{0} peer", "{0} peers", 7), "{0} peers");
    EXPECT_EQ(TrN(kChinese, "{0} peer", "{0} peers", 1), "{0} 个节点");
    EXPECT_EQ(TrN(kChinese, "{0} peer", "{0} peers", 7), "{0} 个节点");
}

struct FillCase {
    const char* name;
    const char* pattern;
    const char* filled;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

class FillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTest, PutsTheArgumentsWhereThePatternSays) {
    // The arguments "a" and "b" fill {0} and {1}.
    EXPECT_EQ(Fill(GetParam().pattern, {"a", "b"}), GetParam().filled);
}

// Only a brace holding an index that has an argument is replaced; anything else is left as
// written. For example, "{0} {5}" with two arguments gives "a {5}".
INSTANTIATE_TEST_SUITE_P(Patterns, FillTest,
                         ::testing::Values(FillCase{"InOrder", "{0} of {1}", "a of b"},
                                           FillCase{"Reordered", "{1} before {0}", "b before a"},
                                           FillCase{"Repeated", "{0}{0}", "aa"},
                                           FillCase{"MissingArgumentStays", "{0} {5}", "a {5}"},
                                           FillCase{"NotANumberStays", "{x} {0}", "{x} a"},
                                           FillCase{"UnclosedBraceStays", "{0 and {", "{0 and {"},
                                           FillCase{"EmptyBracesStay", "{}", "{}"},
                                           FillCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<FillCase>& p) { return p.param.name; });

TEST(FillTest, ArgumentsAreNotReadAsPatterns) {
    // Filling is a single pass: the argument "{1}" is inserted as text and not expanded again to
    // "b".
    EXPECT_EQ(Fill("{0} {1}", {"{1}", "b"}), "{1} b");
}

struct TextCase {
    const char* name;
    const char* english;
    const char* chinese;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class TranslateTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TranslateTextTest, TranslatesATextMadeInEnglish) {
    EXPECT_EQ(TranslateText(kChinese, GetParam().english), GetParam().chinese);
    // Translating into English must give back the input unchanged, whatever the case.
    EXPECT_EQ(TranslateText(kEnglish, GetParam().english), GetParam().english);
}

// Numbers, sizes and paths carry over into the Chinese even when the sentence order changes, as in
// the disk-full case. A nested part such as the HTTP status sentence is translated on its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, TranslateTextTest,
    ::testing::Values(
        TextCase{"Whole", "The torrent was removed.", "种子已被移除。"},
        TextCase{"WithANumber",
                 "No peers found after 5 seconds. Nobody seems to share this torrent right now.",
                 "5 秒内没有找到任何节点。目前似乎没有人在分享这个种子。"},
        TextCase{"PartsTranslatedToo", "the media server answered HTTP 404 (Not Found)",
                 "媒体服务器返回 HTTP 404（未找到）"},
        TextCase{"PartsReordered", "Disk full: the file needs 12.0 MiB, 3.0 MiB free in /d.",
                 "磁盘已满：文件需要 12.0 MiB，而 /d 只剩 3.0 MiB。"},
        TextCase{"AddressInAPartStaysAsItIs", "the host name zh.example could not be resolved",
                 "无法解析主机名 zh.example"},
        TextCase{"NoEntryStaysEnglish", "yt-dlp said something new", "yt-dlp said something new"},
        // "{0}." has too few words of its own to claim a sentence.
        TextCase{"ShortPatternsClaimNothing", "Something else entirely.",
                 "Something else entirely."},
        TextCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; });

// A text of that length carries someone else's words (a server's answer, a file name); it is
// not matched against the patterns at all.
TEST(TranslateTextTest, ATextLongerThanAMessageStaysAsItIs) {
    // About 4036 characters, well past any message length.
    const std::string english =
        "the host name " + std::string(4000, 'a') + " could not be resolved";
    EXPECT_EQ(TranslateText(kChinese, english), english);
}

}  // namespace
}  // namespace miravue::i18n
