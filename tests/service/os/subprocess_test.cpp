/*
 * Checks RunSubprocess, which starts a program from an argument vector and returns a
 * SubprocessResult with its output, error output, exit code and the flags started, timed_out and
 * too_much. SubprocessLimits sets a deadline and output caps, and a default-constructed one is
 * passed where no limit matters. The deadline tests bound the whole call to 5 s, even when a
 * grandchild holds the output pipe or the child has closed its output.
 */
#include "os/subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace miravue::player_service {
namespace {

using std::chrono::milliseconds;

TEST(RunSubprocessTest, ArgumentsReachTheProgramAsTheyAreWithNoShell) {
    // The string is full of shell syntax. printf's %s|%s prints it and "--" joined by a bar only
    // if every argument reached the program as it is. Had a shell run it, touch would leave a file
    // named pwned in the working directory.
    const std::string tricky = "a; touch pwned $(id) `id` | cat > x && \"q\" 'r'";
    const SubprocessResult run = RunSubprocess({"printf", "%s|%s", tricky, "--"}, {});
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, tricky + "|--");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RunSubprocessTest, KeepsTheTailOfErrorOutputAndTheExitCode) {
    SubprocessLimits limits;
    // The stderr line "0123456789abcdef\n" is 17 bytes; with a cap of 8, only the last 8 are kept,
    // giving "9abcdef\n". Stdout is unaffected.
    limits.max_stderr = 8;
    const SubprocessResult run =
        RunSubprocess({"sh", "-c", "echo out; echo 0123456789abcdef >&2; exit 3"}, limits);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "9abcdef\n");
}

TEST(RunSubprocessTest, KillsTheProgramAndWhatItStartedAtTheDeadline) {
    SubprocessLimits limits;
    // The deadline is 300 ms against a 30 s sleep. A timed-out run reports exit code -1, and the 5
    // s bound allows a wide margin for slow machines.
    limits.timeout = milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    // The child's child holds the output pipe open: it must go too, or the read never ends.
    const SubprocessResult run = RunSubprocess({"sh", "-c", "sleep 30 & sleep 30"}, limits);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_code, -1);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(RunSubprocessTest, TheDeadlineHoldsForAProgramThatClosedItsOutput) {
    SubprocessLimits limits;
    limits.timeout = milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    // The output pipes reach end-of-file at once here, so the run cannot rely on the end of its
    // output to stop. The deadline must still apply to the waiting.
    const SubprocessResult run =
        RunSubprocess({"sh", "-c", "exec >/dev/null 2>&1; sleep 30"}, limits);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_code, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunSubprocessTest, StopsAProgramThatWritesTooMuch) {
    SubprocessLimits limits;
    // yes writes without end. The run must stop it, set too_much, and keep exactly the first
    // 100000 bytes.
    limits.max_stdout = 100000;
    const SubprocessResult run = RunSubprocess({"yes"}, limits);
    EXPECT_TRUE(run.too_much);
    EXPECT_EQ(run.out.size(), 100000u);
}

TEST(RunSubprocessTest, InputIsEmpty) {
    // cat reads its standard input, so it ends at once with no output only if that input is empty
    // rather than the test's own.
    const SubprocessResult run = RunSubprocess({"cat"}, {});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
}

TEST(RunSubprocessTest, MissingProgramIsNotStarted) {
    // A program that cannot be started gives started false, and an error that names the path.
    const SubprocessResult run = RunSubprocess({"/nonexistent/yt-dlp", "-J"}, {});
    EXPECT_FALSE(run.started);
    EXPECT_NE(run.error.find("/nonexistent/yt-dlp"), std::string::npos);
}

}  // namespace
}  // namespace miravue::player_service
