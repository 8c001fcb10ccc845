#include "os/decoder_check.h"

#include <gtest/gtest.h>

// GLib allocates a block when it is loaded and drops its last pointer to it once GStreamer has
// started its threads; LeakSanitizer then takes it for ours. The service asks GStreamer once.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

namespace miravue::player_service {
namespace {

TEST(DescribeMissingDecodersTest, NothingMissingSaysNothing) {
    EXPECT_EQ(DescribeMissingDecoders({}), "");
}

TEST(DescribeMissingDecodersTest, NamesEveryFormatAndEachPackageOnce) {
    EXPECT_EQ(DescribeMissingDecoders({{"H.264 video", "gstreamer1.0-libav"},
                                       {"AC-3 audio", "gstreamer1.0-libav"},
                                       {"Opus audio", "gstreamer1.0-plugins-base"}}),
              "No decoder for H.264 video, AC-3 audio, Opus audio: such media will not play. "
              "Install gstreamer1.0-libav gstreamer1.0-plugins-base (Debian: apt install "
              "gstreamer1.0-libav gstreamer1.0-plugins-base).");
}

TEST(FindMissingDecodersTest, SetupInstalledEveryDecoderThePageNeeds) {
    // scripts/setup installs them; on this machine the check must find them all.
    const std::vector<MissingDecoder> missing = FindMissingDecoders();
    EXPECT_TRUE(missing.empty()) << DescribeMissingDecoders(missing);
}

}  // namespace
}  // namespace miravue::player_service
