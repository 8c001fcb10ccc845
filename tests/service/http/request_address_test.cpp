/*
 * Checks that RequestAddress takes a request target's u parameter, percent-decodes it without
 * turning '+' into a space, turns GBK bytes into UTF-8 and trims white space around it. A target
 * without u gives an empty string, as does a u holding only white space.
 */
#include "http/request_address.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct AddressCase {
    const char* name;
    std::string target;
    std::string utf8;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(RequestAddressTest, IsTheTrimmedUtf8Address) {
    // The target goes in whole, path included; both /play and /resolve targets are read the same
    // way.
    EXPECT_EQ(RequestAddress(GetParam().target), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestAddressTest,
    testing::Values(AddressCase{"Plain", "/play?u=http%3A%2F%2F127.0.0.1%2Fv.mp4",
                                "http://127.0.0.1/v.mp4"},
                    AddressCase{"WhiteSpaceAround", "/play?u=%20%09http%3A%2F%2Fx%2Fv.mp4%0D%0A",
                                "http://x/v.mp4"},
                    AddressCase{"OnlyWhiteSpace", "/play?u=%20%0D%0A", ""},
                    AddressCase{"GbkBytes", "/play?u=%D6%D0%CE%C4", "\xE4\xB8\xAD\xE6\x96\x87"},
                    AddressCase{"PlusStaysPlus", "/resolve?u=a+b", "a+b"},
                    AddressCase{"NoParameter", "/play", ""}),
    [](const testing::TestParamInfo<AddressCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
