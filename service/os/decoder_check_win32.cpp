#include "os/decoder_check.h"

namespace miravue::player_service {

// The Windows program's browser control decodes with the system's own codecs, which the
// service has no way to ask about; the page's feature tests tell what plays.
std::vector<MissingDecoder> FindMissingDecoders() {
    return {};
}

}  // namespace miravue::player_service
