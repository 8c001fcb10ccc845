#include "request_address.h"

#include "gbk_to_utf8.h"
#include "percent_decode.h"
#include "play_page.h"

namespace miravue::player_service {

std::string RequestAddress(std::string_view target) {
    return std::string(TrimAddress(GbkToUtf8(PercentDecode(QueryParameter(target, "u")))));
}

}  // namespace miravue::player_service
