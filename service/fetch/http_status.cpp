#include "fetch/http_status.h"

#include <array>
#include <string_view>
#include <utility>

namespace miravue::player_service {

namespace {

// The answers a media server gives a player, when it gives no media.
constexpr std::array<std::pair<int, std::string_view>, 16> kReasons = {{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {410, "Gone"},
    {416, "Range Not Satisfiable"},
    {429, "Too Many Requests"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {509, "Bandwidth Limit Exceeded"},
}};

}  // namespace

std::string DescribeHttpStatus(int status) {
    std::string text = "HTTP " + std::to_string(status);
    for (const auto& [code, reason] : kReasons) {
        if (code == status) {
            text += " (" + std::string(reason) + ")";
        }
    }
    return text;
}

}  // namespace miravue::player_service
