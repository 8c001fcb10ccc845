#include "http/request_address.h"

#include "text/ascii.h"
#include "text/gbk_to_utf8.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

std::string RequestAddress(std::string_view target) {
    return std::string(TrimAscii(GbkToUtf8(PercentDecode(QueryParameter(target, "u")))));
}

}  // namespace miravue::player_service
