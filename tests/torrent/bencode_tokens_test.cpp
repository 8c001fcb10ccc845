// The token array: canonical encoding straight from the tokens, bytes passed on as they are
// only where they are canonical, key lookup by text, and the limits.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "torrent/bencode.h"
#include "torrent/bencode_tokens.h"

namespace miravue {
namespace {

using namespace std::string_literals;
using Index = BencodeTokens::Index;

std::string TokenEncoding(const BencodeTokens& tokens, Index token) {
    std::string out;
    EncodeTokenTo(tokens, token, [&out](const std::uint8_t* data, std::size_t count) {
        out.append(reinterpret_cast<const char*>(data), count);
    });
    return out;
}

bool Decode(BencodeTokens& tokens, const std::string& data) {
    return tokens.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0);
}

struct TokenCase {
    const char* name;
    std::string input;
    std::string canonical;
    bool verbatim;  // the input's bytes are the root's encoding
};

void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenEncodingTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenEncodingTest, EncodesAsTheValuesDoAndPassesOnlyCanonicalBytes) {
    const TokenCase& c = GetParam();
    BencodeTokens tokens;
    ASSERT_TRUE(Decode(tokens, c.input));
    EXPECT_EQ(TokenEncoding(tokens, tokens.Root()), c.canonical);
    const auto value = DecodeValue(c.input);
    ASSERT_NE(value, nullptr);
    const Bytes encoded = EncodeValue(*value);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.canonical);
    EXPECT_EQ(tokens.Verbatim(tokens.Root()), c.verbatim ? c.canonical : "");
}

const TokenCase kTokenCases[] = {
    {"CanonicalDictionary", "d1:ai1e1:bl1:xi-2eee", "d1:ai1e1:bl1:xi-2eee", true},
    {"EmptyContainers", "ldelee", "ldelee", true},
    {"TrailingBytesAreNotPartOfIt", "li1ee junk", "li1ee", true},
    {"KeysOutOfOrder", "d1:bi2e1:ai1ee", "d1:ai1e1:bi2ee", false},
    {"RepeatedKeyLastWins", "d1:ai1e1:ai2ee", "d1:ai2ee", false},
    {"NulInKeyIsASpace", "d3:a\0bi1ee"s, "d3:a bi1ee", false},
    {"NulInValueStays", "l3:a\0be"s, "l3:a\0be"s, true},
    // Stepped over as "1:0", the string leaves its own byte to be read as the next one.
    {"LeadingZeroCount", "l01:0:e", "l1:00:e", false},
    {"PlusSign", "li+5ee", "li5ee", false},
    {"NegativeZero", "li-0ee", "li0ee", false},
    // Saturates to the largest number, whose text has as many digits.
    {"BeyondTheRangeSameLength", "li9223372036854775808ee", "li9223372036854775807ee", false},
    {"CutOffByTheEnd", "li1e", "li1ee", false},
    {"CanonicalInsideNonCanonical", "d1:bld1:xi1eee1:ai1ee", "d1:ai1e1:bld1:xi1eeee", false},
};

INSTANTIATE_TEST_SUITE_P(Tokens, TokenEncodingTest, testing::ValuesIn(kTokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TokenFind, LooksKeysUpByTheirText) {
    const std::string data = "d1:ci3e3:a\0bi1e1:ci4e1:bi2ee"s;  // read in place: kept alive
    BencodeTokens tokens;
    ASSERT_TRUE(Decode(tokens, data));
    const Index root = tokens.Root();
    ASSERT_NE(tokens.Find(root, "a b"), BencodeTokens::kNone);
    EXPECT_EQ(tokens.Integer(tokens.Find(root, "a b")), 1);
    EXPECT_EQ(tokens.Find(root, "a\0b"s), BencodeTokens::kNone);
    EXPECT_EQ(tokens.Integer(tokens.Find(root, "c")), 4);
    EXPECT_EQ(tokens.Integer(tokens.Find(root, "b")), 2);
    EXPECT_EQ(tokens.Find(root, "d"), BencodeTokens::kNone);
    std::string keys;
    tokens.ForEachEntry(root, [&](Index key, Index) { tokens.AppendText(key, keys += ','); });
    EXPECT_EQ(keys, ",a b,b,c");
}

TEST(TokenFind, CanonicalDictionaryStopsAtTheFirstGreaterKey) {
    const std::string data = "d1:ai1e1:ci3ee";
    BencodeTokens tokens;
    ASSERT_TRUE(Decode(tokens, data));
    EXPECT_EQ(tokens.Find(tokens.Root(), "b"), BencodeTokens::kNone);
    EXPECT_EQ(tokens.Integer(tokens.Find(tokens.Root(), "c")), 3);
}

TEST(TokenValues, IntegersBeyond32BitsAndTexts) {
    const std::string data = "li-2147483648ei3000000000e3:a\0bi-7ee"s;
    BencodeTokens tokens;
    ASSERT_TRUE(Decode(tokens, data));
    std::vector<std::string> texts;
    for (Index e = tokens.Root() + 1; e < tokens.End(tokens.Root()); e = tokens.Next(e)) {
        std::string text;
        tokens.AppendText(e, text);
        EXPECT_EQ(tokens.TextLength(e), text.size());
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-2147483648", "3000000000", "a b", "-7"}));
    EXPECT_EQ(tokens.ElementCount(tokens.Root()), 4u);
    EXPECT_EQ(tokens.Integer(tokens.Root() + 2), 3'000'000'000);
}

TEST(TokenEncoding, ReadAsAnotherKindIsNotItsOwnBytes) {
    const std::string data = "d1:ai1ee";
    BencodeTokens tokens;
    ASSERT_TRUE(tokens.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0,
                              BencodeTokens::Kind::kList));
    EXPECT_EQ(tokens.Verbatim(tokens.Root()), "");
    EXPECT_EQ(TokenEncoding(tokens, tokens.Root()), "l1:ai1ee");
}

TEST(TokenLimits, TooManyValuesGiveNone) {
    BencodeTokens tokens(3);
    EXPECT_TRUE(Decode(tokens, "li1ei2ee"));
    EXPECT_FALSE(Decode(tokens, "li1ei2ei3ee"));
    EXPECT_EQ(tokens.Root(), BencodeTokens::kNone);
    EXPECT_FALSE(Decode(tokens, "d1:ai1e1:bi2ee"));  // keys count too
}

TEST(TokenLimits, DataBeyondTheLimitIsNotRead) {
    const std::uint8_t byte = 'i';
    BencodeTokens tokens;
    // The size alone decides: not one byte is read.
    EXPECT_FALSE(tokens.Decode(&byte, kMaxBencodeDataSize + 1, 0));
    EXPECT_FALSE(tokens.Decode(nullptr, 5, 0));
}

}  // namespace
}  // namespace miravue
