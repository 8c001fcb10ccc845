// The page plays through WebKitGTK, which decodes with GStreamer: its registry says what the
// page will be able to decode.

#include <gst/gst.h>

#include <array>
#include <string_view>

#include "common/i18n/translate.h"
#include "os/decoder_check.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

struct Wanted {
    std::string_view format;
    std::string_view package;
    std::array<const char*, 3> elements;  // any one of them will do
};

constexpr std::array kWanted = {
    Wanted{N_("H.264 video"), "gstreamer1.0-libav", {"avdec_h264", "openh264dec", nullptr}},
    Wanted{N_("AAC audio"), "gstreamer1.0-libav", {"avdec_aac", "fdkaacdec", "faad"}},
    Wanted{N_("AC-3 audio"), "gstreamer1.0-libav", {"avdec_ac3", "a52dec", nullptr}},
};

}  // namespace

std::vector<MissingDecoder> FindMissingDecoders() {
    std::vector<MissingDecoder> missing;
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        return missing;
    }
    GstRegistry* registry = gst_registry_get();
    for (const Wanted& wanted : kWanted) {
        bool found = false;
        for (const char* element : wanted.elements) {
            if (element == nullptr) {
                continue;
            }
            if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, element)) {
                gst_object_unref(feature);
                found = true;
                break;
            }
        }
        if (!found) {
            missing.push_back({std::string(wanted.format), std::string(wanted.package)});
        }
    }
    // The service asks once and never plays anything itself: the registry's memory goes back.
    gst_deinit();
    return missing;
}

}  // namespace miravue::player_service
