/*
 * Checks `HtmlEscape` case by case. The five characters HTML treats specially become entities, and
 * already-escaped text is escaped again. Bytes at or above 0x80, tab and newline pass through
 * unchanged.
 */
#include "text/html_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct EscapeCase {
    std::string text;
    std::string html;
};

// Names each case by its printable input, since the text may hold NUL or other raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class HtmlEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscapeTest, Escapes) {
    EXPECT_EQ(HtmlEscape(GetParam().text), GetParam().html);
}

// The last input is built with an explicit length of 4 so the embedded NUL is kept; NUL and the
// 0x1B byte each become `&#xFFFD;`.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEscapeTest,
    testing::Values(EscapeCase{"", ""}, EscapeCase{"plain text", "plain text"},
                    EscapeCase{"<script>alert(1)</script>",
                               "&lt;script&gt;alert(1)&lt;/script&gt;"},
                    EscapeCase{"a&b", "a&amp;b"},
                    EscapeCase{"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
                    EscapeCase{"&amp;", "&amp;amp;"}, EscapeCase{"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
                    EscapeCase{"tab\tline\n", "tab\tline\n"},
                    EscapeCase{std::string("a\0b\x1b", 4), "a&#xFFFD;b&#xFFFD;"}));

}  // namespace
}  // namespace miravue::player_service
