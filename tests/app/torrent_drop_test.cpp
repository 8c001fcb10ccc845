/*
 * Tests dropping files on the browser window. OnFileDropped is registered for fake::kBrowserWindow
 * and takes each path whose name ends exactly in .torrent. It reads that file's info hash into
 * CurrentTorrent and plays a magnet link through the same key-endpoint prefix as a clipboard play.
 * SetUp queues eight prefix responses, creates an empty current torrent and registers the one drop
 * target. TearDown clears both, so no target or record outlives the test, and the files live in a
 * TempFolder that goes away with the fixture.
 */
#include "app/torrent_drop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/file_drop.h"
#include "tests/app/torrent_files.h"
#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fake_shell.h"

namespace miravue {
namespace {

using testing_files::SampleA;
using testing_files::SampleB;
using testing_files::SampleC;

constexpr char kPrefix[] = "http://127.0.0.1:17380/play?u=";
// The percent-encoded magnet start. Played appends the raw hash, whose hex digits need no
// escaping.
constexpr char kEncodedMagnet[] = "magnet%3A%3Fxt%3Durn%3Abtih%3A";

class TorrentDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Shell().Reset();
        fake::Internet().Reset();
        // Eight responses is more than any test here drops, so no play runs out of prefixes.
        for (int i = 0; i < 8; ++i) {
            fake::Internet().responses.push_back(
                fake::MakeResponse("HTTP/1.1 200 OK", {}, kPrefix));
        }
        // Starts with an empty record, so a test can tell whether a drop replaced it.
        CurrentTorrent().emplace();
        // Targets are static, so clearing them before Register leaves exactly one target.
        FileDropRegistry::ClearTargets();
        FileDropRegistry().Register(fake::kBrowserWindow, OnFileDropped);
    }
    void TearDown() override {
        CurrentTorrent().reset();
        FileDropRegistry::ClearTargets();
    }

    void DropFiles(std::vector<std::string> paths) {
        fake::FakeDrop drop;
        drop.paths = std::move(paths);
        fake::Shell().Drop(fake::kBrowserWindow, std::move(drop));
    }

    // The expected navigation for a hash. With an empty hash this is the bare magnet prefix that a
    // failed read plays.
    static std::string Played(const std::string& infoHash) {
        return kPrefix + std::string(kEncodedMagnet) + infoHash;
    }

    testing_files::TempFolder folder_;
};

TEST_F(TorrentDropTest, ADroppedTorrentPlaysItsMagnetLink) {
    const std::string path = folder_.Write(SampleA().name, SampleA().contents);
    DropFiles({path});
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{Played(SampleA().info_hash)});
    ASSERT_TRUE(CurrentTorrent().has_value());
    EXPECT_EQ(CurrentTorrent()->InfoHash, SampleA().info_hash);
    EXPECT_EQ(CurrentTorrent()->Name, "a.txt");
}

// Each torrent plays in list order with its own request. The record is overwritten each time, so
// the last one stays.
TEST_F(TorrentDropTest, ThreeTorrentsPlayInDropOrderAndTheLastIsKept) {
    DropFiles({folder_.Write(SampleA().name, SampleA().contents),
               folder_.Write(SampleB().name, SampleB().contents),
               folder_.Write(SampleC().name, SampleC().contents)});
    EXPECT_EQ(fake::Shell().navigations,
              (std::vector<std::string>{Played(SampleA().info_hash), Played(SampleB().info_hash),
                                        Played(SampleC().info_hash)}));
    EXPECT_EQ(CurrentTorrent()->InfoHash, SampleC().info_hash);
    EXPECT_EQ(fake::Internet().exchanges.size(), 3u);
}

// Paths that are not torrents neither play nor send a request.
TEST_F(TorrentDropTest, OnlyTheTorrentsOfAMixedDropPlay) {
    DropFiles({folder_.Write("notes.txt", "hello"),
               folder_.Write(SampleB().name, SampleB().contents), folder_.Write("film.mkv", "x")});
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{Played(SampleB().info_hash)});
}

TEST_F(TorrentDropTest, AGbkPathOpensTheFileOfThatName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens GBK names itself where GBK is the system code page";
#endif
    // On disk the name is in the file system's encoding; the drop hands the program GBK.
    folder_.Write("\xE7\xA7\x8D\xE5\xAD\x90.torrent", SampleA().contents);  // 种子 in UTF-8
    DropFiles({folder_.path().string() + "/\xD6\xD6\xD7\xD3.torrent"});     // 种子 in GBK
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{Played(SampleA().info_hash)});
}

// Upper-case and mixed-case extensions are not taken as torrents, and the record stays empty, so
// neither file was read.
TEST_F(TorrentDropTest, TheExtensionComparisonIsCaseSensitive) {
    DropFiles({folder_.Write("a.TORRENT", SampleA().contents),
               folder_.Write("a.Torrent", SampleA().contents)});
    EXPECT_TRUE(fake::Shell().navigations.empty());
    EXPECT_TRUE(fake::Internet().exchanges.empty());
    EXPECT_EQ(CurrentTorrent()->InfoHash, "");
}

// A directory whose name ends in .torrent passes the name check, fails the read and still plays.
TEST_F(TorrentDropTest, AFolderNamedLikeATorrentPlaysTheBareMagnetPrefix) {
    const std::filesystem::path dir = folder_.path() / "x.torrent";
    std::filesystem::create_directory(dir);
    DropFiles({folder_.Write(SampleA().name, SampleA().contents), dir.string()});
    EXPECT_EQ(fake::Shell().navigations,
              (std::vector<std::string>{Played(SampleA().info_hash), Played("")}));
    // The failed read replaced the record: the last drop is the one kept.
    EXPECT_EQ(CurrentTorrent()->InfoHash, "");
}

// A missing file is handled like any other failed read: the play goes ahead with an empty hash.
TEST_F(TorrentDropTest, ATorrentThatCannotBeReadPlaysTheBareMagnetPrefix) {
    DropFiles({(folder_.path() / "missing.torrent").string()});
    EXPECT_EQ(fake::Shell().navigations, std::vector<std::string>{Played("")});
}

// A bare name, a trailing dot, and an extension on a parent folder each leave the path a
// non-torrent.
TEST_F(TorrentDropTest, OtherPathsThatAreNoTorrentsAreIgnored) {
    DropFiles({folder_.Write("file", "x"), folder_.Write("file.", "x"),
               (folder_.path() / "x.y" / "file").string()});
    EXPECT_TRUE(fake::Shell().navigations.empty());
}

}  // namespace
}  // namespace miravue
