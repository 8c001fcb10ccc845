// Subtitles as the page's <track> takes them: SubRip and SubStation turned into WebVTT, cue by
// cue, with what a browser would misread escaped and what it cannot show dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "subtitles/subtitle_text.h"
#include "support/test_data.h"

namespace miravue::player_service {
namespace {

// One parameter of the conversion test: `name` labels the case through `PrintTo` and the name
// generator, and `cues` holds only the expected output after the fixed "WEBVTT\n\n" header, which
// `Converts` adds itself.
struct ConversionCase {
    const char* name;
    SubtitleFormat format;
    std::string input;
    std::string cues;  // the output after "WEBVTT\n\n"
};

// gtest finds this overload by argument-dependent lookup, so a failing case is reported by its
// name and not as a dump of the struct's bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class ToWebVttTest : public testing::TestWithParam<ConversionCase> {};

// `ASSERT_TRUE` ends the test before `*vtt` is read when the conversion refused, and prints the
// error text it filled.
TEST_P(ToWebVttTest, Converts) {
    std::string error;
    const auto vtt = ToWebVtt(GetParam().input, GetParam().format, error);
    ASSERT_TRUE(vtt) << error;
    EXPECT_EQ(*vtt, "WEBVTT\n\n" + GetParam().cues);
}

// The cases show what conversion must do. CRLF becomes LF, SRT counters are dropped and the comma
// before milliseconds becomes a dot. Every cue ends with a blank line, even when the input had
// none between cues. Short fractions are padded (".5" to ".500", ",25" to ".250"), a one-digit or
// missing hour is accepted, and trailing X1/X2 coordinates are dropped. Cues that run backwards,
// have no text or give 61 seconds are left out. VTT keeps its settings and voice tags.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToWebVttTest,
    testing::Values(
        ConversionCase{"SrtWithCrLf", SubtitleFormat::kSrt,
                       "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nthere\r\n\r\n2\r\n"
                       "00:01:02,030 --> 00:01:04,000\r\nBye\r\n",
                       "00:00:01.000 --> 00:00:02.500\nHello\nthere\n\n"
                       "00:01:02.030 --> 00:01:04.000\nBye\n\n"},
        ConversionCase{"SrtWithoutBlankLinesBetweenCues", SubtitleFormat::kSrt,
                       "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\n"
                       "Two\n",
                       "00:00:01.000 --> 00:00:02.000\nOne\n\n"
                       "00:00:03.000 --> 00:00:04.000\nTwo\n\n"},
        ConversionCase{"SrtLooseClocks", SubtitleFormat::kSrt,
                       "00:00:01.5 --> 0:00:02,25 X1:10 X2:20\nShort fractions\n\n"
                       "01:02,000 --> 01:03,000\nNo hours\n",
                       "00:00:01.500 --> 00:00:02.250\nShort fractions\n\n"
                       "00:01:02.000 --> 00:01:03.000\nNo hours\n\n"},
        ConversionCase{"SrtTagsKeptEscapedOrDropped", SubtitleFormat::kSrt,
                       "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}<I>Tom & Jerry</I> "
                       "<font color=\"#ff0000\">red</font> a < b -->\n",
                       "00:00:01.000 --> 00:00:02.000\n<i>Tom &amp; Jerry</i> red a &lt; b "
                       "--&gt;\n\n"},
        ConversionCase{"SrtCuesThatCannotShowAreLeftOut", SubtitleFormat::kSrt,
                       "1\n00:00:05,000 --> 00:00:04,000\nBackwards\n\n2\n"
                       "00:00:06,000 --> 00:00:07,000\n\n3\n00:00:61,000 --> 00:00:62,000\nBad\n\n"
                       "4\n00:00:08,000 --> 00:00:09,000\nKept\n",
                       "00:00:08.000 --> 00:00:09.000\nKept\n\n"},
        ConversionCase{"VttPassesWithItsLineEndsMadeOne", SubtitleFormat::kVtt,
                       "WEBVTT\r\n\r\n00:01.000 --> 00:02.000 line:0\r\n<v Ann>Hi\r\n",
                       "00:01.000 --> 00:02.000 line:0\n<v Ann>Hi\n\n"}),
    [](const testing::TestParamInfo<ConversionCase>& test) {
        // gtest accepts only letters, digits and underscores in a parameter name and needs each
        // name to be unique, so every `name` above must keep to that.
        return std::string(test.param.name);
    });

// An episode's styled subtitles as an editor writes them: a comment, events out of order, a
// sign with position overrides, italics and bold, a forced line break, a drawing, a hard space.
TEST(ToWebVttTest, SubStationEventsBecomeCuesInStartOrder) {
    std::string error;
    // The expected text shows events ordered by start time, the two events that start at 1.000
    // both kept, no comment event and no drawing, bold and italics as `<b>` and `<i>`, and the
    // hard space as U+00A0.
    const auto vtt = ToWebVtt(ReadTestData("subtitles/styled.ass"), SubtitleFormat::kAss, error);
    ASSERT_TRUE(vtt) << error;
    EXPECT_EQ(*vtt,
              "WEBVTT\n\n"
              "00:00:01.000 --> 00:00:03.250\n第一句：你好，世界！\n<b>Second line</b>, with a "
              "comma\n\n"
              "00:00:01.000 --> 00:00:03.250\nCAFÉ &amp; BAR &lt;OPEN&gt;\n\n"
              "00:00:04.000 --> 00:00:06.500\n<i>Where were you,</i> all night?\n\n"
              "00:00:10.000 --> 00:00:12.000\nHard\u00a0space\n\n");
}

TEST(ToWebVttTest, SubStationWithItsOwnColumnsAndNoFormatLine) {
    std::string error;
    // With a Format line of only Start, End and Text, Text is the last column, so the comma inside
    // "A, b" stays part of the cue text.
    const auto own =
        ToWebVtt("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:02.00,0:00:03.00,A, b\n",
                 SubtitleFormat::kAss, error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(*own, "WEBVTT\n\n00:00:02.000 --> 00:00:03.000\nA, b\n\n");
    // SSA v4 files without a Format line use the usual columns; "Marked=0" is the first.
    const auto usual =
        ToWebVtt("[Events]\nDialogue: Marked=0,0:00:02.00,0:00:03.00,*Default,,0,0,0,,{\\i1}Hi\n",
                 SubtitleFormat::kAss, error);
    ASSERT_TRUE(usual) << error;
    // The `{\i1}` override becomes an `<i>` tag, which is closed at the end of the cue because the
    // event never turns italics off.
    EXPECT_EQ(*usual, "WEBVTT\n\n00:00:02.000 --> 00:00:03.000\n<i>Hi</i>\n\n");
}

TEST(ToWebVttTest, RefusesWhatHoldsNoCue) {
    // `reason` only has to appear somewhere in the error text, so the rest of the message can
    // change without breaking this test.
    struct Refusal {
        SubtitleFormat format;
        std::string input;
        const char* reason;
    };
    // Refused inputs: text with no timing line, empty input, ASS with no events, VTT without its
    // header, a header word followed by other letters, a VTT holding only a NOTE block, and input
    // one byte over `kMaxSubtitleBytes`.
    for (const Refusal& refusal : {
             Refusal{SubtitleFormat::kSrt, "just some text\n", "no cue"},
             Refusal{SubtitleFormat::kSrt, "", "no cue"},
             Refusal{SubtitleFormat::kAss, "[Script Info]\nTitle: x\n", "no cue"},
             Refusal{SubtitleFormat::kVtt, "00:01.000 --> 00:02.000\nHi\n", "WEBVTT"},
             Refusal{SubtitleFormat::kVtt, "WEBVTTX\n\n00:01.000 --> 00:02.000\nHi\n", "WEBVTT"},
             Refusal{SubtitleFormat::kVtt, "WEBVTT\n\nNOTE nothing\n", "no cue"},
             Refusal{SubtitleFormat::kSrt, std::string(kMaxSubtitleBytes + 1, 'a'), "larger"},
         }) {
        std::string error;
        // Only the first 40 characters of the input go into the failure message, which keeps the
        // oversized case readable.
        EXPECT_FALSE(ToWebVtt(refusal.input, refusal.format, error)) << refusal.input.substr(0, 40);
        EXPECT_THAT(error, testing::HasSubstr(refusal.reason));
    }
}

// Extensions match regardless of case, and both .ass and .ssa map to `kAss`. A name that is only
// "srt" has no extension. Only the last path component counts, so "dir.srt/file" is unknown.
TEST(SubtitleFormatTest, ByExtension) {
    EXPECT_EQ(SubtitleFormatOf("Show/S01E01.en.SRT"), SubtitleFormat::kSrt);
    EXPECT_EQ(SubtitleFormatOf("a.vtt"), SubtitleFormat::kVtt);
    EXPECT_EQ(SubtitleFormatOf("a.ass"), SubtitleFormat::kAss);
    EXPECT_EQ(SubtitleFormatOf("a.SSA"), SubtitleFormat::kAss);
    EXPECT_EQ(SubtitleFormatOf("a.sub"), SubtitleFormat::kNone);
    EXPECT_EQ(SubtitleFormatOf("srt"), SubtitleFormat::kNone);
    EXPECT_EQ(SubtitleFormatOf("dir.srt/file"), SubtitleFormat::kNone);
}

}  // namespace
}  // namespace miravue::player_service
