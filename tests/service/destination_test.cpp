#include "fetch/destination.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct AddressCase {
    std::string address;
    bool internal;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.address;
}

class IsInternalAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(IsInternalAddressTest, Judges) {
    EXPECT_EQ(IsInternalAddress(GetParam().address), GetParam().internal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsInternalAddressTest,
    testing::Values(AddressCase{"127.0.0.1", true}, AddressCase{"127.45.0.9", true},
                    AddressCase{"10.1.2.3", true}, AddressCase{"172.16.0.1", true},
                    AddressCase{"172.31.255.255", true}, AddressCase{"172.32.0.1", false},
                    AddressCase{"192.168.1.1", true}, AddressCase{"169.254.169.254", true},
                    AddressCase{"100.64.0.1", true}, AddressCase{"0.0.0.0", true},
                    AddressCase{"224.0.0.1", true}, AddressCase{"255.255.255.255", true},
                    AddressCase{"93.184.216.34", false}, AddressCase{"8.8.8.8", false},
                    AddressCase{"::1", true}, AddressCase{"[::1]", true}, AddressCase{"::", true},
                    AddressCase{"fe80::1", true}, AddressCase{"fd00::5", true},
                    AddressCase{"fc00::1", true}, AddressCase{"ff02::1", true},
                    AddressCase{"::ffff:127.0.0.1", true}, AddressCase{"::ffff:8.8.8.8", false},
                    AddressCase{"2606:2800:220:1::1", false}, AddressCase{"example.org", true},
                    AddressCase{"", true}));

TEST(MayFetchFromTest, AnInternalHostOnlyWhenTheUserNamedIt) {
    EXPECT_TRUE(MayFetchFrom("cdn.example", "93.184.216.34", "www.example"));
    EXPECT_FALSE(MayFetchFrom("evil.example", "127.0.0.1", "www.example"));
    EXPECT_FALSE(MayFetchFrom("localhost", "127.0.0.1", "127.0.0.1"));
    EXPECT_TRUE(MayFetchFrom("127.0.0.1", "127.0.0.1", "127.0.0.1"));
    EXPECT_TRUE(MayFetchFrom("NAS.local", "192.168.1.5", "nas.local"));
    EXPECT_TRUE(MayFetchFrom("[::1]", "::1", "[::1]"));
    EXPECT_FALSE(MayFetchFrom("127.0.0.1", "127.0.0.1", ""));
}

}  // namespace
}  // namespace miravue::player_service
