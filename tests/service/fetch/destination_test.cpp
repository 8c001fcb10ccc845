#include "fetch/destination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A pin whose name resolves to `addresses` when first asked.
PinnedHost PinAt(const std::string& host, std::vector<std::string> addresses) {
    return PinnedHost(host, [addresses](const std::string&) { return addresses; });
}

struct FetchFromCase {
    const char* name;
    std::string host;
    std::string address;
    PinnedHost users_host;
    bool allowed;
};

void PrintTo(const FetchFromCase& c, std::ostream* os) {
    *os << c.name;
}

class MayFetchFromTest : public testing::TestWithParam<FetchFromCase> {};

TEST_P(MayFetchFromTest, AnInternalHostOnlyWhenTheUserNamedItAtItsPinnedAddress) {
    const FetchFromCase& c = GetParam();
    EXPECT_EQ(MayFetchFrom(c.host, c.address, c.users_host), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MayFetchFromTest,
    testing::Values(FetchFromCase{"PublicAnywhere", "cdn.example", "93.184.216.34",
                                  PinAt("www.example", {"93.184.216.35"}), true},
                    FetchFromCase{"PublicWithoutAnyUsersHost", "cdn.example", "93.184.216.34",
                                  PinnedHost(), true},
                    FetchFromCase{"InternalOfAnotherHost", "evil.example", "127.0.0.1",
                                  PinAt("www.example", {"127.0.0.1"}), false},
                    FetchFromCase{"AnotherNameForTheSameAddress", "localhost", "127.0.0.1",
                                  PinAt("127.0.0.1", {"127.0.0.1"}), false},
                    FetchFromCase{"TheUsersLiteral", "127.0.0.1", "127.0.0.1",
                                  PinAt("127.0.0.1", {"127.0.0.1"}), true},
                    FetchFromCase{"TheUsersNameAtItsPin", "NAS.local", "192.168.1.5",
                                  PinAt("nas.local", {"192.168.1.5"}), true},
                    FetchFromCase{"TheUsersNameElsewhere", "nas.local", "127.0.0.1",
                                  PinAt("nas.local", {"192.168.1.5"}), false},
                    FetchFromCase{"TheUsersNameThatFirstResolvedPublic", "rebind.example",
                                  "127.0.0.1", PinAt("rebind.example", {"93.184.216.34"}), false},
                    FetchFromCase{"BracketedV6", "[::1]", "::1", PinAt("[::1]", {"::1"}), true},
                    FetchFromCase{"NoUsersHost", "127.0.0.1", "127.0.0.1", PinnedHost(), false}),
    [](const testing::TestParamInfo<FetchFromCase>& test) { return std::string(test.param.name); });

// The user's host is never resolved anew: a name that now points inside goes where it first did.
TEST(CheckDestinationTest, TheUsersHostGoesToItsPinnedAddressAfterItsNameMoves) {
    std::vector<std::string> now = {"93.184.216.34"};
    const PinnedHost users_host("rebind.example", [&now](const std::string&) { return now; });
    const HostResolver resolve = [&now](const std::string&) { return now; };
    EXPECT_EQ(CheckDestination("rebind.example", users_host, resolve).address, "93.184.216.34");
    now = {"127.0.0.1"};
    const CheckedDestination later = CheckDestination("rebind.example", users_host, resolve);
    EXPECT_EQ(later.address, "93.184.216.34");
    // Any other name is resolved each time, and refused once it points inside.
    const CheckedDestination other = CheckDestination("other.example", users_host, resolve);
    EXPECT_TRUE(other.refused);
    EXPECT_TRUE(other.address.empty());
    now = {};
    const CheckedDestination unresolved = CheckDestination("gone.example", users_host, resolve);
    EXPECT_FALSE(unresolved.refused);
    EXPECT_NE(unresolved.error.find("could not be resolved"), std::string::npos);
}

// The first address that may be asked is the one picked, whatever the resolver's order.
TEST(CheckDestinationTest, PicksAPublicAddressAmongInternalOnes) {
    const HostResolver resolve = [](const std::string&) {
        return std::vector<std::string>{"10.0.0.1", "93.184.216.34"};
    };
    EXPECT_EQ(CheckDestination("mixed.example", PinnedHost(), resolve).address, "93.184.216.34");
}

}  // namespace
}  // namespace miravue::player_service
