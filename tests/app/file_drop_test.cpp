/*
 * Tests FileDropRegistry against the fake shell. Registering a window makes it accept files and
 * swaps its window procedure for DropWindowProc, keeping the original. A drop then reaches the
 * callback once per file in drop order and is finished; every other message goes to the saved
 * procedure. The target list is static and shared by all registry objects, so the fixture clears
 * it before and after each test and resets the fake shell. Callbacks are plain functions, so they
 * record into a function-local static list.
 */
#include "app/file_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

using fake::kBrowserWindow;
using fake::kMainWindow;

// The arguments of one callback call; the defaulted == lets whole lists of reports be compared.
struct Reported {
    std::int32_t count;
    std::int32_t index;
    std::string path;
    std::string extension;
    friend bool operator==(const Reported&, const Reported&) = default;
};

// Function-local static because a callback is a plain function pointer with no state of its own;
// SetUp empties it.
std::vector<Reported>& Reports() {
    static std::vector<Reported> reports;
    return reports;
}

std::int32_t RecordFile(std::int32_t count, std::int32_t index, const Text& path,
                        const Text& extension) {
    Reports().push_back({count, index, path, extension});
    return 0;
}

// Logs to the shell so a test can see whether this callback was ever called.
std::int32_t OtherCallback(std::int32_t, std::int32_t, const Text&, const Text&) {
    fake::Shell().log.push_back("other-callback");
    return 0;
}

// Unregisters its own window in the middle of a drop through a temporary registry; this works
// because every registry shares one list.
std::int32_t UnregisterOnFirstFile(std::int32_t count, std::int32_t index, const Text& path,
                                   const Text& extension) {
    RecordFile(count, index, path, extension);
    if (index == 1) {
        FileDropRegistry().Unregister(kBrowserWindow);
    }
    return 0;
}

// `unreadable` lists zero-based positions of files the fake drop fails to yield.
fake::FakeDrop DropOf(std::vector<std::string> paths, std::vector<std::uint32_t> unreadable = {}) {
    fake::FakeDrop drop;
    drop.paths = std::move(paths);
    drop.unreadable = std::move(unreadable);
    return drop;
}

class FileDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Shell().Reset();
        // The list outlives each `registry_`, so without clearing it here and in TearDown one
        // test's windows would show up in the next.
        FileDropRegistry::ClearTargets();
        Reports().clear();
    }
    void TearDown() override { FileDropRegistry::ClearTargets(); }

    FileDropRegistry registry_;
};

// FindTarget gives a one-based position in the list and 0 when the window is absent; file
// acceptance is logged before the procedure is taken over.
TEST_F(FileDropTest, RegisterAcceptsFilesAndTakesOverTheWindowProcedure) {
    registry_.Register(kBrowserWindow, RecordFile);
    EXPECT_EQ(fake::Shell().log,
              (std::vector<std::string>{"accept-files 8192 1", "set-procedure 8192"}));
    EXPECT_EQ(fake::Shell().procedures[kBrowserWindow], &FileDropRegistry::DropWindowProc);
    EXPECT_EQ(FileDropRegistry::SavedWindowProc(), &fake::OriginalWindowProcedure);
    EXPECT_EQ(FileDropRegistry::FindTarget(kBrowserWindow), 1);
    EXPECT_EQ(FileDropRegistry::FindTarget(kMainWindow), 0);
}

// A second Register of the same window is ignored as a whole: the first callback stays and the
// shell sees nothing new.
TEST_F(FileDropTest, SecondRegistrationKeepsOneRecordAndTheFirstCallback) {
    registry_.Register(kBrowserWindow, RecordFile);
    FileDropRegistry().Register(kBrowserWindow, OtherCallback);
    EXPECT_EQ(FileDropRegistry::Targets().size(), 1u);
    EXPECT_EQ(FileDropRegistry::Targets()[0].callback, &RecordFile);
    EXPECT_EQ(fake::Shell().log.size(), 2u);  // no second accept, no second takeover
    // The saved procedure is still the window's own, not DropWindowProc itself.
    EXPECT_EQ(FileDropRegistry::SavedWindowProc(), &fake::OriginalWindowProcedure);
}

// Positions follow registration order and close up on removal: once the first window goes, the
// second moves from 2 to 1.
TEST_F(FileDropTest, InstancesShareOneTargetListInRegistrationOrder) {
    registry_.Register(kBrowserWindow, RecordFile);
    FileDropRegistry copy = registry_;
    copy.Register(kMainWindow, OtherCallback);
    EXPECT_EQ(FileDropRegistry::FindTarget(kBrowserWindow), 1);
    EXPECT_EQ(FileDropRegistry::FindTarget(kMainWindow), 2);
    registry_.Unregister(kBrowserWindow);
    EXPECT_EQ(FileDropRegistry::FindTarget(kMainWindow), 1);
}

// Unregister logs turning file acceptance off, then puts the original procedure back.
TEST_F(FileDropTest, UnregisterUndoesRegister) {
    registry_.Register(kBrowserWindow, RecordFile);
    fake::Shell().log.clear();
    registry_.Unregister(kBrowserWindow);
    EXPECT_EQ(FileDropRegistry::FindTarget(kBrowserWindow), 0);
    EXPECT_EQ(fake::Shell().log,
              (std::vector<std::string>{"accept-files 8192 0", "set-procedure 8192"}));
    EXPECT_EQ(fake::Shell().procedures[kBrowserWindow], &fake::OriginalWindowProcedure);
}

TEST_F(FileDropTest, UnregisteringAnUnknownWindowDoesNothing) {
    registry_.Register(kBrowserWindow, RecordFile);
    fake::Shell().log.clear();
    registry_.Unregister(kMainWindow);
    EXPECT_TRUE(fake::Shell().log.empty());
    EXPECT_EQ(FileDropRegistry::Targets().size(), 1u);
}

// A message that is no drop reaches the original procedure with its arguments unchanged, and that
// procedure's result comes back through DropWindowProc.
TEST_F(FileDropTest, OtherMessagesGoToTheReplacedProcedureUnchanged) {
    registry_.Register(kBrowserWindow, RecordFile);
    const std::intptr_t result =
        fake::Shell().procedures[kBrowserWindow](kBrowserWindow, 0x0005, 17, -3);
    EXPECT_EQ(result, fake::Shell().original_procedure_result);
    ASSERT_EQ(fake::Shell().original_messages.size(), 1u);
    const fake::WindowMessage& message = fake::Shell().original_messages[0];
    EXPECT_EQ(message.window, kBrowserWindow);
    EXPECT_EQ(message.message, 0x0005u);
    EXPECT_EQ(message.wparam, 17u);
    EXPECT_EQ(message.lparam, -3);
}

// The drop message stops at DropWindowProc; its one file is reported as file 1 of 1, with the text
// after its dot.
TEST_F(FileDropTest, TheDropMessageIsHandledAndNotPassedOn) {
    registry_.Register(kBrowserWindow, RecordFile);
    EXPECT_EQ(fake::Shell().Drop(kBrowserWindow, DropOf({"C:\\a.torrent"})), 1);
    EXPECT_TRUE(fake::Shell().original_messages.empty());
    EXPECT_EQ(Reports(), (std::vector<Reported>{{1, 1, "C:\\a.torrent", "torrent"}}));
    EXPECT_EQ(fake::Shell().LastDrop().finish_calls, 1u);
}

// Every call carries the count 3 and indexes run 1 to 3; finishing the drop is the last thing
// logged, after every callback.
TEST_F(FileDropTest, EveryFileIsReportedInDropOrderThenTheDropIsFinished) {
    registry_.Register(kBrowserWindow, RecordFile);
    fake::Shell().Drop(kBrowserWindow,
                       DropOf({"D:\\v\\a.torrent", "D:\\v\\b.mkv", "D:\\v\\c.torrent"}));
    EXPECT_EQ(Reports(), (std::vector<Reported>{{3, 1, "D:\\v\\a.torrent", "torrent"},
                                                {3, 2, "D:\\v\\b.mkv", "mkv"},
                                                {3, 3, "D:\\v\\c.torrent", "torrent"}}));
    EXPECT_EQ(fake::Shell().log.back(), "finish-drop");
}

// File 2 is not yielded, so its call is skipped while the other files keep their own index and the
// count stays 3.
TEST_F(FileDropTest, AFileTheDropDoesNotYieldIsSkipped) {
    registry_.Register(kBrowserWindow, RecordFile);
    fake::Shell().Drop(kBrowserWindow, DropOf({"a.torrent", "b.torrent", "c.torrent"}, {1}));
    EXPECT_EQ(Reports(), (std::vector<Reported>{{3, 1, "a.torrent", "torrent"},
                                                {3, 3, "c.torrent", "torrent"}}));
    EXPECT_EQ(fake::Shell().LastDrop().finish_calls, 1u);
}

// HandleDroppedFiles is called directly with the fake drop cast to a handle; for a window not in
// the list no file is reported and the drop is not finished.
TEST_F(FileDropTest, ADropOnAnUnregisteredWindowIsLeftAlone) {
    registry_.Register(kMainWindow, RecordFile);
    fake::Shell().last_drop = DropOf({"a.torrent"});
    FileDropRegistry::HandleDroppedFiles(
        reinterpret_cast<platform::DropHandle>(&fake::Shell().last_drop), kBrowserWindow);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(fake::Shell().LastDrop().finish_calls, 0u);
}

// The path is 311 bytes long; byte 259 falls inside the run of x's (3 + 256), so the cut path
// holds no dot.
TEST_F(FileDropTest, LongPathsAreCutTo259Bytes) {
    registry_.Register(kBrowserWindow, RecordFile);
    const std::string longPath = "C:\\" + std::string(300, 'x') + ".torrent";
    fake::Shell().Drop(kBrowserWindow, DropOf({longPath}));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].path, longPath.substr(0, 259));
    // The cut took the dot away, so the whole (cut) path is its own extension.
    EXPECT_EQ(Reports()[0].extension, longPath.substr(0, 259));
}

// The window is out of the list after the first file, yet the second file still reaches the
// callback and the drop is finished once.
TEST_F(FileDropTest, ACallbackUnregisteringItsWindowStillGetsTheRestOfTheDrop) {
    registry_.Register(kBrowserWindow, UnregisterOnFirstFile);
    fake::Shell().Drop(kBrowserWindow, DropOf({"a.torrent", "b.torrent"}));
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(FileDropRegistry::FindTarget(kBrowserWindow), 0);
    EXPECT_EQ(fake::Shell().LastDrop().finish_calls, 1u);
}

// `name` becomes the test's suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct ExtensionCase {
    const char* name;
    std::string path;
    std::string extension;
};

class ExtensionTest : public FileDropTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionTest, ExtensionIsWhatFollowsTheLastDot) {
    registry_.Register(kBrowserWindow, RecordFile);
    fake::Shell().Drop(kBrowserWindow, DropOf({GetParam().path}));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].path, GetParam().path);
    EXPECT_EQ(Reports()[0].extension, GetParam().extension);
}

// The extension is found from the end of the whole path, so a dot in a folder name counts. Case is
// kept. No dot gives the whole path, and a trailing dot gives empty text. The last two cases check
// that bytes of double-byte characters are not taken for dots.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionTest,
    ::testing::Values(ExtensionCase{"Torrent", "D:\\v\\a.torrent", "torrent"},
                      ExtensionCase{"UpperCaseKeptAsItIs", "a.TORRENT", "TORRENT"},
                      ExtensionCase{"LastDotWins", "D:\\a.b.torrent", "torrent"},
                      ExtensionCase{"NoDotGivesTheWholePath", "D:\\v\\file", "D:\\v\\file"},
                      ExtensionCase{"TrailingDotGivesEmpty", "D:\\v\\file.", ""},
                      ExtensionCase{"DotInAFolderName", "D:\\x.y\\file", "y\\file"},
                      ExtensionCase{"FolderNamedLikeATorrent", "D:\\v\\x.torrent", "torrent"},
                      // 0x81 0x2E is one double-byte character: its second byte is no dot.
                      ExtensionCase{"DotInsideADoubleByteCharacter", "D:\\a.b\x81.", "b\x81."},
                      ExtensionCase{"GbkName", "D:\\\xD6\xD0\xCE\xC4.torrent", "torrent"}),
    [](const ::testing::TestParamInfo<ExtensionCase>& param) { return param.param.name; });

}  // namespace
}  // namespace miravue
