/*
 * Checks, through table-driven cases, how ProxyForScheme picks the proxy for a scheme from a proxy
 * list, and how CurlNoProxyList rewrites a bypass list into curl's comma form.
 */
#include "platform/gtk/proxy_list.h"

#include <gtest/gtest.h>

namespace miravue::platform {
namespace {

struct ProxyCase {
    const char* list;
    const char* scheme;
    const char* proxy;
};

class ProxyForSchemeTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyForSchemeTest, PicksTheEntryForTheScheme) {
    EXPECT_EQ(ProxyForScheme(GetParam().list, GetParam().scheme), GetParam().proxy);
}

// The cases expect entries split by spaces or semicolons and scheme names matched in any case. An
// entry without "=" serves every scheme unless a matching "scheme=" entry exists. An empty value
// or no matching entry yields "".
INSTANTIATE_TEST_SUITE_P(WinInetLists, ProxyForSchemeTest,
                         ::testing::Values(ProxyCase{"http=p:8080", "http", "p:8080"},
                                           ProxyCase{"http=p:8080", "https", ""},
                                           ProxyCase{"http=", "http", ""},
                                           ProxyCase{"", "http", ""},
                                           ProxyCase{"HTTP=p:1", "http", "p:1"},
                                           ProxyCase{"https=s:443 http=p:80", "http", "p:80"},
                                           ProxyCase{"https=s:443;http=p:80", "https", "s:443"},
                                           ProxyCase{"any:3128", "https", "any:3128"},
                                           ProxyCase{"any:3128 http=p:80", "http", "p:80"},
                                           ProxyCase{"ftp=f:21", "http", ""}));

TEST(CurlNoProxyList, SeparatorsBecomeCommasAndLocalIsLeftOut) {
    EXPECT_EQ(CurlNoProxyList(""), "");
    // Semicolons and whitespace runs become single commas, and "<local>" is dropped.
    EXPECT_EQ(CurlNoProxyList("a.lan;b.lan <local>  c"), "a.lan,b.lan,c");
}

}  // namespace
}  // namespace miravue::platform
