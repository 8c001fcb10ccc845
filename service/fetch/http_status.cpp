/*
 * Puts an HTTP status into words for the page by looking it up in a fixed table of sixteen error
 * statuses and their reasons.
 */
#include "fetch/http_status.h"

#include <array>
#include <string_view>
#include <utility>

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// The answers a media server gives a player, when it gives no media.
constexpr std::array<std::pair<int, std::string_view>, 16> kReasons = {{
    {400, N_("Bad Request")},
    {401, N_("Unauthorized")},
    {403, N_("Forbidden")},
    {404, N_("Not Found")},
    {405, N_("Method Not Allowed")},
    {406, N_("Not Acceptable")},
    {408, N_("Request Timeout")},
    {410, N_("Gone")},
    {416, N_("Range Not Satisfiable")},
    {429, N_("Too Many Requests")},
    {451, N_("Unavailable For Legal Reasons")},
    {500, N_("Internal Server Error")},
    {502, N_("Bad Gateway")},
    {503, N_("Service Unavailable")},
    {504, N_("Gateway Timeout")},
    {509, N_("Bandwidth Limit Exceeded")},
}};

}  // namespace

// A linear search over the table. A listed code fills the "HTTP {0} ({1})" pattern through Fill
// with its reason, e.g. 404 gives "HTTP 404 (Not Found)". An unlisted one such as 418 gives plain
// "HTTP 418".
std::string DescribeHttpStatus(int status) {
    for (const auto& [code, reason] : kReasons) {
        if (code == status) {
            return Fill(N_("HTTP {0} ({1})"), {std::to_string(status), reason});
        }
    }
    return "HTTP " + std::to_string(status);
}

}  // namespace miravue::player_service
