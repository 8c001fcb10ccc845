// Subtitle files in the encodings people's files come in, each read back as the text it holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "subtitles/subtitle_encoding.h"
#include "support/test_data.h"

namespace miravue::player_service {
namespace {

struct EncodingCase {
    const char* file;
    const char* encoding;
    const char* first_cue;  // as UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.file;
}

class SubtitleEncodingTest : public testing::TestWithParam<EncodingCase> {};

std::string CaseName(const testing::TestParamInfo<EncodingCase>& test) {
    std::string name = test.param.file;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

TEST_P(SubtitleEncodingTest, ReadsTheTextItHolds) {
    const std::string bytes = ReadTestData(std::string("subtitles/") + GetParam().file);
    ASSERT_FALSE(bytes.empty());
    const auto decoded = DecodeSubtitleBytes(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, GetParam().encoding);
    EXPECT_THAT(decoded->utf8, testing::StartsWith("1\r\n00:00:01,000 --> 00:00:03,500\r\n"));
    EXPECT_THAT(decoded->utf8, testing::HasSubstr(GetParam().first_cue));
}

// The legacy code pages are named by ICU's detector, on Linux; Windows reads such files in the
// user's own code page.
INSTANTIATE_TEST_SUITE_P(
    Unicode, SubtitleEncodingTest,
    testing::Values(EncodingCase{"fr.utf8bom.srt", "UTF-8",
                                 "Bonjour, ça va très bien aujourd'hui."},
                    EncodingCase{"zh_hans.utf16le.srt", "UTF-16LE", "你好，欢迎来到北京。"},
                    EncodingCase{"ru.utf16be.srt", "UTF-16BE", "Привет, как твои дела сегодня?"},
                    EncodingCase{"fr.utf16le-nomark.srt", "UTF-16LE", "Où est la gare ?"}),
    CaseName);

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    LegacyCodePages, SubtitleEncodingTest,
    testing::Values(EncodingCase{"zh_hans.gbk.srt", "GB18030", "你好，欢迎来到北京。"},
                    EncodingCase{"zh_hant.big5.srt", "Big5", "你好，歡迎來到台北。"},
                    EncodingCase{"ru.cp1251.srt", "windows-1251", "Привет, как твои дела сегодня?"},
                    EncodingCase{"fr.cp1252.srt", "windows-1252", "À bientôt, et bonne journée"}),
    CaseName);
#endif

TEST(SubtitleEncodingTest, PlainUtf8AndWhatIsNoText) {
    const auto plain = DecodeSubtitleBytes("1\n00:00:01,000 --> 00:00:02,000\nnaïve\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->encoding, "UTF-8");
    EXPECT_EQ(plain->utf8, "1\n00:00:01,000 --> 00:00:02,000\nnaïve\n");
    // A byte order mark in front of broken UTF-8, and bytes with zeros that are no UTF-16.
    EXPECT_FALSE(DecodeSubtitleBytes("\xEF\xBB\xBF\xC3\x28"));
    EXPECT_FALSE(
        DecodeSubtitleBytes(std::string("PK\x03\x04\x00\x00\x08\x00\x01\x02\x00\xff", 12)));
}

TEST(SubtitleEncodingTest, UnpairedSurrogatesShowAsReplacements) {
    // "A", a lone high surrogate, "B", in UTF-16LE with its mark.
    const auto decoded =
        DecodeSubtitleBytes(std::string("\xFF\xFE"
                                        "A\0\x00\xD8"
                                        "B\0",
                                        8));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->utf8, "A\uFFFDB");
}

}  // namespace
}  // namespace miravue::player_service
