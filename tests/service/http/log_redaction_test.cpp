// The request log holds no credential: the capability in an address, a cookie's value, an
// Authorization header's credential.

#include "http/log_redaction.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

// Thirty-two hex characters, the length and alphabet of the service's tokens; each case embeds it
// so that a leak would show up as this literal in the output.
const std::string kSecret = "0123456789abcdef0123456789abcdef";

// Only a query parameter named exactly k is the capability. Its value is replaced whether it
// stands first or last, before a fragment, empty, or inside a JSON string, and every occurrence in
// one text is hidden. Names that merely end in k (desk), a bare k with no '=', and a
// percent-encoded k%3D inside another value all stay as they are.
TEST(LogRedactionTest, TheCapabilityInAnAddressIsHidden) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/play?k=" + kSecret + "&u=http%3A%2F%2Fa%2F", "/play?k=[hidden]&u=http%3A%2F%2Fa%2F"},
        {"/play?u=abc&k=" + kSecret, "/play?u=abc&k=[hidden]"},
        {"/play?k=" + kSecret + "#t=5", "/play?k=[hidden]#t=5"},
        {"/play?k=&u=x", "/play?k=[hidden]&u=x"},
        // In an event: the page's own address, as a JSON string among others.
        {R"({"page":"http://127.0.0.1:9/play?k=)" + kSecret + R"(&u=x","k":"v"})",
         R"({"page":"http://127.0.0.1:9/play?k=[hidden]&u=x","k":"v"})"},
        {"http://a/?k=1 http://b/?k=2", "http://a/?k=[hidden] http://b/?k=[hidden]"},
        // Other parameters whose names end the same are no capability.
        {"/play?u=x&desk=1&k", "/play?u=x&desk=1&k"},
        {"/resolve?u=http%3A%2F%2Fa%2Fk%3D1", "/resolve?u=http%3A%2F%2Fa%2Fk%3D1"},
    };
    // Each failure prints its input, so the case that broke can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(HideQueryCredentials(c.text), c.shown) << c.text;
    }
}

// Header names are matched without regard to case ("cookie"). Cookie values are hidden one pair at
// a time and the names are kept; a bare "flag" with no '=' is hidden whole and loses its leading
// space. Authorization keeps its scheme word, while a one-word Proxy-Authorization value and the
// page token header are hidden whole. A Referer gets the address rule, and other headers pass
// unchanged.
TEST(LogRedactionTest, CookiePageTokenAndAuthorizationValuesAreHidden) {
    const struct {
        std::string name;
        std::string value;
        std::string shown;
    } cases[] = {
        {"Cookie", "miravue_k=" + kSecret, "miravue_k=[hidden]"},
        {"cookie", "a=1; miravue_k=" + kSecret + "; flag",
         "a=[hidden]; miravue_k=[hidden];[hidden]"},
        {"Authorization", "Basic dXNlcjpwYXNz", "Basic [hidden]"},
        {"Proxy-Authorization", "token", "[hidden]"},
        {"X-Miravue-Page", "0123456789abcdef0123456789abcdef", "[hidden]"},
        {"Referer", "http://127.0.0.1:9/play?k=" + kSecret + "&u=x",
         "http://127.0.0.1:9/play?k=[hidden]&u=x"},
        {"Accept-Language", "zh-cn", "zh-cn"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HideHeaderCredentials(c.name, c.value), c.shown) << c.name << ": " << c.value;
    }
}

// HideSecret finds the literal secret anywhere, even inside a percent-encoded address where the k=
// rule cannot see it. Two copies side by side become two markers. The second check shows that the
// text is returned unchanged when the secret given is empty.
TEST(LogRedactionTest, TheSecretIsHiddenWhereverItStands) {
    EXPECT_EQ(HideSecret("u=http%3A%2F%2Fh%2Fplay%3Fk%3D" + kSecret + kSecret, kSecret),
              "u=http%3A%2F%2Fh%2Fplay%3Fk%3D[hidden][hidden]");
    EXPECT_EQ(HideSecret("nothing to hide", ""), "nothing to hide");
}

}  // namespace
}  // namespace miravue::player_service
