#pragma once
// Text read out of bytes of some encoding, as the subtitle readers hand it on.

#include <string>

namespace miravue::player_service {

struct DecodedText {
    std::string utf8;
    std::string encoding;  // what the bytes were read as, for the log and the tests
};

}  // namespace miravue::player_service
