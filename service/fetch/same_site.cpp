#include "fetch/same_site.h"

#include <algorithm>
#include <array>
#include <string>

#include "fetch/pinned_host.h"
#include "os/ip_literal.h"

namespace miravue::player_service {

namespace {

// Second-level names under which country registries hand out sites ("example.co.uk").
constexpr std::array<std::string_view, 12> kRegistryLabels = {
    "co", "com", "net", "org", "gov", "edu", "ac", "or", "ne", "go", "ltd", "plc"};

// The copied host without a leading "www." or "m.", when what is left is still a site's name;
// else the copied host itself.
std::string SiteBase(const std::string& copied) {
    for (const std::string_view prefix : {std::string_view("www."), std::string_view("m.")}) {
        if (!copied.starts_with(prefix)) {
            continue;
        }
        const std::string rest = copied.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size()) {
            return copied;  // "www.com": a top-level name is nobody's site
        }
        const std::string_view first(rest.data(), dot);
        const bool two_labels = rest.find('.', dot + 1) == std::string::npos;
        const bool country = rest.size() - dot - 1 == 2;
        if (two_labels && country &&
            std::find(kRegistryLabels.begin(), kRegistryLabels.end(), first) !=
                kRegistryLabels.end()) {
            return copied;  // "www.co.uk": the registry's own name
        }
        return rest;
    }
    return copied;
}

}  // namespace

bool OnCopiedSite(std::string_view copied_host, std::string_view host) {
    const std::string copied = ComparableHost(copied_host);
    const std::string asked = ComparableHost(host);
    if (copied.empty() || asked.empty()) {
        return false;
    }
    if (asked == copied) {
        return true;
    }
    if (IsIpv4Literal(copied) || IsIpv6Literal(copied)) {
        return false;
    }
    const std::string base = SiteBase(copied);
    return asked == base || (asked.size() > base.size() && asked.ends_with("." + base));
}

}  // namespace miravue::player_service
