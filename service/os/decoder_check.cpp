/*
 * Turns a list of missing decoders into one translated sentence: the formats joined with commas,
 * and each package named once, both filled into a message template.
 */
#include "os/decoder_check.h"

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

std::string DescribeMissingDecoders(const std::vector<MissingDecoder>& missing) {
    if (missing.empty()) {
        return {};
    }
    std::string formats;
    std::string packages;
    for (const MissingDecoder& decoder : missing) {
        formats += (formats.empty() ? "" : ", ") + decoder.format;
        // Formats can share a package, so one already listed is skipped: H.264 and AAC both from
        // gstreamer1.0-libav name that package once.
        if (packages.find(decoder.package) == std::string::npos) {
            packages += (packages.empty() ? "" : " ") + decoder.package;
        }
    }
    return Fill(N_("No decoder for {0}: such media will not play. Install {1} (Debian: apt "
                   "install {1})."),
                {formats, packages});
}

}  // namespace miravue::player_service
