// yt-dlp's error outputs (captured from yt-dlp on this machine where a local server could make
// it fail, written in its wording for what needs a real site) in a viewer's words.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "resolve/ytdlp_failure.h"
#include "support/test_data.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct FailureCase {
    const char* fixture;
    YtDlpFailureKind kind;
    const char* reason_says;
    const char* line_starts;  // yt-dlp's own sentence, kept for the details
};

class YtDlpFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(YtDlpFailureTest, SaysWhatHappenedAndKeepsYtDlpsLine) {
    const FailureCase& c = GetParam();
    const std::string err = ReadTestData(std::string("ytdlp_errors/") + c.fixture);
    ASSERT_FALSE(err.empty()) << c.fixture;
    const YtDlpFailure failure = ExplainYtDlpFailure(err);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_THAT(failure.reason, HasSubstr(c.reason_says));
    EXPECT_THAT(failure.line, StartsWith(c.line_starts));
    EXPECT_EQ(failure.line.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, YtDlpFailureTest,
    testing::Values(
        FailureCase{"unsupported.txt", YtDlpFailureKind::kUnsupported, "no video was found",
                    "Unsupported URL: http://127.0.0.1"},
        FailureCase{"connection_refused.txt", YtDlpFailureKind::kNetwork, "could not be reached",
                    "Unable to download webpage: <urlopen error [Errno 111]"},
        FailureCase{"no_such_host.txt", YtDlpFailureKind::kNetwork, "could not be reached",
                    "Unable to download webpage"},
        // A failed download also says "please report this issue": the download is the news.
        FailureCase{"forbidden.txt", YtDlpFailureKind::kNetwork, "refused",
                    "Unable to download JSON metadata: HTTP Error 403"},
        FailureCase{"not_found.txt", YtDlpFailureKind::kUnavailable, "not there any more",
                    "Unable to download webpage: HTTP Error 404"},
        FailureCase{"age_confirmation.txt", YtDlpFailureKind::kLoginNeeded,
                    "--cookies-from-browser", "Sign in to confirm your age"},
        FailureCase{"bot_check.txt", YtDlpFailureKind::kLoginNeeded, "signed-in viewer",
                    "Sign in to confirm you"},
        FailureCase{"registered_users.txt", YtDlpFailureKind::kLoginNeeded, "signed-in viewer",
                    "This video is only available for registered users"},
        // "Sign in if you've been granted access": private comes first.
        FailureCase{"private_video.txt", YtDlpFailureKind::kUnavailable, "private",
                    "Private video."},
        FailureCase{"removed.txt", YtDlpFailureKind::kUnavailable, "not there any more",
                    "Video unavailable. This video has been removed"},
        // The warning before it is about another request.
        FailureCase{"geo_restriction.txt", YtDlpFailureKind::kGeoBlocked, "in the country",
                    "This video is not available from your location"},
        FailureCase{"not_in_your_country.txt", YtDlpFailureKind::kGeoBlocked, "in the country",
                    "Video unavailable. The uploader has not made"},
        FailureCase{"drm_protected.txt", YtDlpFailureKind::kDrm, "cannot be played here at all",
                    "This video is DRM protected"},
        // An error that goes on over an indented line is one sentence.
        FailureCase{"drm_site.txt", YtDlpFailureKind::kDrm, "protected with DRM",
                    "The requested site is known to use DRM protection. It will NOT be "
                    "supported. Please DO NOT open an issue"},
        FailureCase{"unable_to_extract.txt", YtDlpFailureKind::kTooOld, "yt-dlp -U",
                    "Unable to extract shared data"},
        FailureCase{"unknown.txt", YtDlpFailureKind::kOther, "Something nobody has seen before",
                    "Something nobody has seen before"}),
    [](const testing::TestParamInfo<FailureCase>& param) {
        std::string name = param.param.fixture;
        return name.substr(0, name.find('.'));
    });

TEST(YtDlpFailure, WithoutAnErrorLineTheLastLineSaidIsTheReason) {
    const YtDlpFailure failure =
        ExplainYtDlpFailure("[generic] Extracting URL\nTraceback: boom\n\n");
    EXPECT_EQ(failure.kind, YtDlpFailureKind::kOther);
    EXPECT_EQ(failure.line, "Traceback: boom");
    EXPECT_EQ(failure.reason, "Traceback: boom");
    EXPECT_EQ(ExplainYtDlpFailure("").line, "");
}

}  // namespace
}  // namespace miravue::player_service
