#pragma once
// Whether a host belongs to the site of the address the user copied, for requests that carry
// the user's own browser cookies. Without the public suffix list a site's bounds cannot be
// told exactly, so the comparison errs on the side of "another site": the copied host and the
// hosts below it, and below its parent only where that parent is plainly the site's own name
// ("www.example.com" and "m.example.com" share "example.com"; "user.github.io" shares nothing
// with "other.github.io", and "www.co.uk" nothing with "evil.co.uk").

#include <string_view>

namespace miravue::player_service {

bool OnCopiedSite(std::string_view copied_host, std::string_view host);

}  // namespace miravue::player_service
