#pragma once
// The request log may be read by more than the user (a bug report, a test's output): what
// would let its reader in as the user's player page never goes into it.

#include <string>
#include <string_view>

namespace miravue::player_service {

// What stands in the log for a credential's value.
constexpr std::string_view kHiddenMark = "[hidden]";

// `text` (a request target, an address in a header or an event) with the value of every
// query parameter that carries the login's capability replaced by the mark.
std::string HideQueryCredentials(std::string_view text);

// A header's value as the log shows it: every cookie's value, a page's token and any
// credential of Authorization and Proxy-Authorization hidden, capability parameters in
// addresses too.
std::string HideHeaderCredentials(std::string_view name, std::string_view value);

// `text` with every occurrence of `secret` replaced by the mark, wherever it stands and however
// it was carried there. Nothing is replaced for an empty secret.
std::string HideSecret(std::string text, std::string_view secret);

}  // namespace miravue::player_service
