#include "http/request_address.h"

#include "common/codepage_936.h"
#include "text/ascii.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

// The program's own conversion (the Windows table, on each target) reads the bytes exactly as
// the program meant them, and never fails: what the table does not hold becomes U+FFFD, so
// whatever the user copied is still shown.
std::string RequestAddress(std::string_view target) {
    return std::string(TrimAscii(codepage::GbkToUtf8(PercentDecode(QueryParameter(target, "u")))));
}

}  // namespace miravue::player_service
