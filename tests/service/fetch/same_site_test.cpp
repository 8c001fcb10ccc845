#include "fetch/same_site.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct SiteCase {
    const char* name;
    // The host taken from the copied address. host is the one being judged against it.
    std::string copied;
    std::string host;
    bool same;
};

void PrintTo(const SiteCase& c, std::ostream* os) {
    *os << c.name;
}

class OnCopiedSiteTest : public testing::TestWithParam<SiteCase> {};

TEST_P(OnCopiedSiteTest, Judges) {
    EXPECT_EQ(OnCopiedSite(GetParam().copied, GetParam().host), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnCopiedSiteTest,
    testing::Values(SiteCase{"SameHost", "www.video.example", "WWW.video.example", true},
                    SiteCase{"SiblingUnderWww", "www.video.example", "api.video.example", true},
                    SiteCase{"ParentOfWww", "www.video.example", "video.example", true},
                    SiteCase{"SiblingUnderMobile", "m.video.example", "www.video.example", true},
                    SiteCase{"BelowTheCopiedHost", "video.example", "player.video.example", true},
                    SiteCase{"AnotherSite", "www.video.example", "evil.example", false},
                    SiteCase{"NameEndingTheSame", "video.example", "evilvideo.example", false},
                    SiteCase{"SiblingOfANonWwwHost", "user.pages.example", "other.pages.example",
                             false},
                    SiteCase{"ParentOfANonWwwHost", "user.pages.example", "pages.example", false},
                    SiteCase{"RegistryUnderWww", "www.co.uk", "evil.co.uk", false},
                    SiteCase{"SiteUnderACountryRegistry", "www.film.co.uk", "cdn.film.co.uk", true},
                    SiteCase{"TopLevelUnderWww", "www.com", "evil.com", false},
                    SiteCase{"LiteralOnlyItself", "127.0.0.1", "127.0.0.1", true},
                    SiteCase{"LiteralNotAnother", "10.0.0.1", "0.1", false},
                    SiteCase{"Empty", "", "", false}),
    [](const testing::TestParamInfo<SiteCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
