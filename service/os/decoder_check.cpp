#include "os/decoder_check.h"

namespace miravue::player_service {

std::string DescribeMissingDecoders(const std::vector<MissingDecoder>& missing) {
    if (missing.empty()) {
        return {};
    }
    std::string formats;
    std::string packages;
    for (const MissingDecoder& decoder : missing) {
        formats += (formats.empty() ? "" : ", ") + decoder.format;
        if (packages.find(decoder.package) == std::string::npos) {
            packages += (packages.empty() ? "" : " ") + decoder.package;
        }
    }
    return "No decoder for " + formats + ": such media will not play. Install " + packages +
           " (Debian: apt install " + packages + ").";
}

}  // namespace miravue::player_service
