/*
 * Checks the exact wording of each message shown to the viewer, built by its text function with
 * sample arguments. Byte counts appear in MiB with one decimal: 3 << 20 reads 3.0 and 1 << 19
 * reads 0.5.
 */
#include "streaming/torrent_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace miravue::player_service {
namespace {

// `name` labels the case in test output through PrintTo and the name generator. `text` is the
// function's result, made when the cases are built.
struct MessageCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class TorrentMessagesTest : public testing::TestWithParam<MessageCase> {};

TEST_P(TorrentMessagesTest, ReadsAsTheViewerSeesIt) {
    // The message is made before the test body runs, so the test only compares the two strings.
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// Times are given as whole seconds and shown as such. The metadata message also counts the peers
// that failed to send.
INSTANTIATE_TEST_SUITE_P(
    Cases, TorrentMessagesTest,
    testing::Values(
        MessageCase{"DiskFull", DiskFullText("/d"), "Disk full: cannot write to /d."},
        MessageCase{"NotEnoughSpace", NotEnoughSpaceText(3 << 20, 1 << 19, "/d"),
                    "Disk full: the file needs 3.0 MiB, 0.5 MiB free in /d."},
        MessageCase{"StoreFailed", StoreFailedText("Permission denied"),
                    "Cannot store the torrent: Permission denied"},
        MessageCase{"DownloadFailed", DownloadFailedText("timed out"),
                    "The download failed: timed out"},
        MessageCase{"UnsafeName", UnsafeFileNameText("../x"),
                    "The torrent names a file outside its folder (../x); it is not stored."},
        MessageCase{"NoPeers", NoPeersText(std::chrono::seconds(30)),
                    "No peers found after 30 seconds. Nobody seems to share this torrent right "
                    "now."},
        MessageCase{"NoMetadata", NoMetadataText(2, std::chrono::seconds(60)),
                    "Metadata not received: 2 peer(s) did not send the torrent's file list within "
                    "60 seconds."},
        MessageCase{"Removed", RemovedText(), "The torrent was removed."}),
    [](const testing::TestParamInfo<MessageCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace miravue::player_service
