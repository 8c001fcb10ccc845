// The service's torrent streaming against a real local swarm: a seeder on 127.0.0.1
// (torrent_swarm.py, the same engine) and the service executable, talked to over HTTP.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/page_client.h"

namespace {

namespace fs = std::filesystem;
using miravue::player_service::PageTokenIn;
using miravue::player_service::StreamPath;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;
using testing::Not;

// Large enough for many pieces, small enough to make in a moment.
constexpr std::int64_t kBlobSize = 3 * 1024 * 1024 + 12345;
constexpr int kPieceSize = 64 * 1024;
constexpr char kAboutText[] = "a blob whose every word is its own index\n";
// Slow enough that the file is far from complete when the first reads arrive.
constexpr int kSeederRate = 400 * 1024;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes torrent_swarm.py's blob holds at [first, last]: each 8-byte word is its own index.
std::string BlobBytes(std::int64_t first, std::int64_t last) {
    std::string bytes;
    for (std::int64_t at = first; at <= last; ++at) {
        const std::uint64_t word = static_cast<std::uint64_t>(at / 8);
        bytes += static_cast<char>((word >> (8 * (at % 8))) & 0xFF);
    }
    return bytes;
}

// A child process whose output goes to a file; killed with its object.
class Child {
  public:
    Child(const std::vector<std::string>& args, const fs::path& output) : output_(output) {
        pid_ = fork();
        if (pid_ == 0) {
            std::FILE* out = std::freopen(output.c_str(), "w", stdout);
            if (out == nullptr || dup2(fileno(stdout), 2) < 0) {
                _exit(127);
            }
            // A sanitizer build checks the service for leaks at its exit; what GLib keeps for
            // the process's life is no leak of ours.
            setenv("LSAN_OPTIONS", "suppressions=" MIRAVUE_LSAN_SUPPRESSIONS, 0);
            std::vector<char*> argv;
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // SIGTERM, then the exit status (or -1).
    int Stop() {
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid() const { return pid_; }

    // The exit status once the process ends by itself (or -1 when a signal ended it); a process
    // still there after 60 s is killed and counts as -2.
    int Wait() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0) {
            if (Clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The first match of `pattern`'s group 1 in the output, waiting up to 60 s for it.
    std::string WaitFor(const std::string& pattern) const {
        const std::regex re(pattern);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            std::smatch match;
            const std::string text = ReadFile(output_);
            if (std::regex_search(text, match, re)) {
                return match[1];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

  private:
    fs::path output_;
    pid_t pid_ = -1;
};

struct Swarm {
    fs::path dir;
    std::unique_ptr<Child> seeder;
    std::string hash;
    int seeder_port = 0;
};

class TorrentStreamTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        swarm_ = new Swarm;
        swarm_->dir =
            fs::temp_directory_path() / ("torrent_stream_test_" + std::to_string(getpid()));
        fs::remove_all(swarm_->dir);
        const fs::path content = swarm_->dir / "content" / "Blob";
        fs::create_directories(content);
        std::ofstream(content / "about.txt") << kAboutText;
        const std::string made = "/usr/bin/env python3 " MIRAVUE_TORRENT_SWARM " blob '" +
                                 content.string() + "' blob.bin " + std::to_string(kBlobSize) +
                                 " > /dev/null";
        ASSERT_EQ(std::system(made.c_str()), 0);
        swarm_->seeder = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/env", "python3", MIRAVUE_TORRENT_SWARM, "seed",
                                     content.string(), (swarm_->dir / "blob.torrent").string(),
                                     "--piece-size", std::to_string(kPieceSize), "--upload-limit",
                                     std::to_string(kSeederRate)},
            swarm_->dir / "seeder.log");
        swarm_->seeder_port = std::stoi("0" + swarm_->seeder->WaitFor("port (\\d+)"));
        swarm_->hash = swarm_->seeder->WaitFor("hash ([0-9a-f]{40})");
        ASSERT_GT(swarm_->seeder_port, 0) << ReadFile(swarm_->dir / "seeder.log");
        ASSERT_EQ(swarm_->hash.size(), 40u);
    }

    static void TearDownTestSuite() {
        swarm_->seeder.reset();
        fs::remove_all(swarm_->dir);
        delete swarm_;
        swarm_ = nullptr;
    }

    void SetUp() override { StartService({}); }

    // A failure under load is read from the logs of that run: the service's (every engine
    // alert, with MIRAVUE_TORRENT_DEBUG) and the seeder's.
    void TearDown() override {
        if (HasFailure()) {
            for (const fs::path& log : {run_ / "service.log", swarm_->dir / "seeder.log"}) {
                const std::string text = ReadFile(log);
                std::cout << "---- " << log.filename().string() << " (last 6000 characters)\n"
                          << text.substr(text.size() > 6000 ? text.size() - 6000 : 0) << "\n";
            }
        }
    }

    // The service on a fresh folder of this test's own, with `extra` options; told of the seeder
    // unless it is to find it by itself.
    void StartService(const std::vector<std::string>& extra, bool told_of_seeder = true) {
        LaunchService(extra, told_of_seeder);
        const std::string port = service_->WaitFor("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        ASSERT_FALSE(port.empty()) << ReadFile(run_ / "service.log");
        port_ = std::stoi(port);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(60, 0);
        // As the program does: the secret from /key, for its /play loads.
        const auto key = client_->Get("/key");
        ASSERT_TRUE(key);
        const size_t secret = key->body.find("?k=");
        ASSERT_NE(secret, std::string::npos) << key->body;
        secret_ = key->body.substr(secret + 3, 32);
    }

    // The same, without waiting for it to listen.
    void LaunchService(const std::vector<std::string>& extra, bool told_of_seeder = true) {
        // A parameterized test's name holds a "/".
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        run_ = swarm_->dir / name;
        fs::create_directories(run_);
        setenv("XDG_STATE_HOME", (run_ / "state").c_str(), 1);
        std::vector<std::string> args = {
            MIRAVUE_PLAYER_SERVICE_EXE,    "--port",           "0",         "--no-dht",
            "--no-default-trackers",       "--listen-address", "127.0.0.1", "--download-dir",
            (run_ / "downloads").string(), "--stream-wait",    "8"};
        if (told_of_seeder) {
            args.insert(args.end(), {"--peer", "127.0.0.1:" + std::to_string(swarm_->seeder_port)});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        // A new log for a new service: its "listening" line is the one to read.
        service_.reset();
        fs::remove(run_ / "service.log");
        service_ = std::make_unique<Child>(args, run_ / "service.log");
    }

    // The torrent page of `hash`: the client asks as its script does from then on.
    void Play(const std::string& hash) { PlayLink("magnet:?xt=urn:btih:" + hash, hash); }

    // The torrent page of a magnet `link` of `hash`, as the program opens it.
    void PlayLink(const std::string& link, const std::string& hash) {
        client_->set_default_headers({});
        const auto page =
            client_->Get("/play?k=" + secret_ + "&u=" + httplib::detail::encode_query_param(link));
        ASSERT_TRUE(page);
        ASSERT_THAT(page->body, HasSubstr("data-hash=\"" + hash + "\""));
        client_->set_default_headers({{"X-Miravue-Page", PageTokenIn(page->body)}});
    }

    // The address the page is handed for `file` of `hash`; empty when it is handed none.
    std::string StreamAddress(const std::string& hash, int file) {
        return StreamPath(*client_, hash, file);
    }

    // The file as the page's <video> asks for it; the address's own answer when none is handed.
    httplib::Result Stream(const std::string& range, int file = 1) {
        httplib::Headers headers;
        if (!range.empty()) {
            headers.emplace("Range", range);
        }
        const std::string address = StreamAddress(swarm_->hash, file);
        return client_->Get(address.empty()
                                ? "/torrent/" + swarm_->hash + "/stream/" + std::to_string(file)
                                : address,
                            headers);
    }

    std::string StatusJson() {
        const auto status = client_->Get("/torrent/" + swarm_->hash + "/status");
        return status ? status->body : std::string();
    }

    static Swarm* swarm_;
    std::unique_ptr<Child> service_;
    std::unique_ptr<httplib::Client> client_;
    std::string secret_;  // the login's, as /key hands it to the program
    fs::path run_;
    int port_ = 0;
};

Swarm* TorrentStreamTest::swarm_ = nullptr;

// The torrent lists "Blob/about.txt" then "Blob/blob.bin": file 1 is the blob.
TEST_F(TorrentStreamTest, RangeOverMissingPiecesWaitsForThem) {
    Play(swarm_->hash);
    // Asked at once, with a new download folder: nothing of the file is on disk yet.
    EXPECT_THAT(StatusJson(),
                testing::AnyOf(HasSubstr("\"phase\":\"metadata\""), HasSubstr("\"progress\":0.0")));
    const auto part = Stream("bytes=" + std::to_string(kBlobSize - 5000) + "-");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, BlobBytes(kBlobSize - 5000, kBlobSize - 1));
    // The seeder's rate means the rest cannot have come yet: the end was fetched first.
    EXPECT_THAT(StatusJson(), testing::Not(HasSubstr("\"progress\":1.0")));
}

struct RangeCase {
    const char* name;
    std::string header;
    std::int64_t first;
    std::int64_t last;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class TorrentRangeTest : public TorrentStreamTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(TorrentRangeTest, ServesExactlyTheRange) {
    const RangeCase& c = GetParam();
    Play(swarm_->hash);
    const auto part = Stream(c.header);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                           std::to_string(c.last) + "/" +
                                                           std::to_string(kBlobSize));
    EXPECT_EQ(part->body, BlobBytes(c.first, c.last));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, TorrentRangeTest,
    testing::Values(RangeCase{"First", "bytes=0-99", 0, 99},
                    RangeCase{"Middle", "bytes=1600000-1700123", 1600000, 1700123},
                    RangeCase{"AcrossPieces", "bytes=65530-65545", 65530, 65545},
                    RangeCase{"Last", "bytes=-100", kBlobSize - 100, kBlobSize - 1},
                    RangeCase{"PastTheEndIsCut", "bytes=3000000-9999999", 3000000, kBlobSize - 1}),
    [](const testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

TEST_F(TorrentStreamTest, WholeFileWithoutRange) {
    Play(swarm_->hash);
    const auto whole = Stream("");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    ASSERT_EQ(whole->body.size(), static_cast<size_t>(kBlobSize));
    EXPECT_EQ(whole->body, BlobBytes(0, kBlobSize - 1));
}

// Before the first frame the page says how much of the file's start is in: here the first MiB,
// whole pieces of it, all in once the player has read them.
TEST_F(TorrentStreamTest, TheStartBeforeTheFirstFrameIsCounted) {
    Play(swarm_->hash);
    const auto head = Stream("bytes=0-" + std::to_string((1 << 20) - 1));
    ASSERT_TRUE(head);
    ASSERT_EQ(head->status, 206);
    // The blob starts after about.txt, inside the torrent's first piece.
    const std::int64_t start = static_cast<std::int64_t>(std::string(kAboutText).size());
    const std::int64_t pieces = (start + (1 << 20) - 1) / kPieceSize - start / kPieceSize + 1;
    const std::string status = StatusJson();
    EXPECT_THAT(status, HasSubstr("\"startNeeded\":" + std::to_string(pieces * kPieceSize)));
    EXPECT_THAT(status, HasSubstr("\"startHave\":" + std::to_string(pieces * kPieceSize)));
}

TEST_F(TorrentStreamTest, UnsatisfiableRangesGet416) {
    Play(swarm_->hash);
    const std::vector<std::string> headers = {"bytes=" + std::to_string(kBlobSize) + "-",
                                              "bytes=500-100", "bytes=abc", "bytes=-0"};
    for (const std::string& header : headers) {
        const auto answer = Stream(header);
        ASSERT_TRUE(answer) << header;
        EXPECT_EQ(answer->status, 416) << header;
        EXPECT_EQ(answer->get_header_value("Content-Range"), "bytes */" + std::to_string(kBlobSize))
            << header;
    }
}

TEST_F(TorrentStreamTest, OnlyHeldTorrentsAndTheirFilesByIndex) {
    Play(swarm_->hash);
    const auto no_file = Stream("bytes=0-9", 7);
    ASSERT_TRUE(no_file);
    EXPECT_EQ(no_file->status, 404);
    const auto unknown = client_->Get("/stream/" + std::string(40, 'a') + "/0");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    const auto path = client_->Get("/stream/" + swarm_->hash + "/..%2F..%2Fetc%2Fpasswd");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->status, 404);
}

// Whether the keys below come while the stream waits or before it does, they are answered: the
// test of F9 against streams held on purpose is in the service's attack table, over a fake
// engine whose reads it holds.
TEST_F(TorrentStreamTest, StalledStreamEndsWithTimeoutAndBlocksNothingElse) {
    // A torrent nobody seeds: its stream waits for pieces that never come.
    const std::string lonely(40, 'b');
    Play(lonely);
    const int port = port_;
    const std::string address = StreamAddress(lonely, 0);
    ASSERT_FALSE(address.empty());
    auto stalled = std::async(std::launch::async, [port, address] {
        httplib::Client other("127.0.0.1", port);
        other.set_read_timeout(60, 0);  // far beyond --stream-wait 8: the service ends it
        return other.Get(address);
    });
    for (int i = 0; i < 5; ++i) {
        const auto key = client_->Get("/key");
        ASSERT_TRUE(key);
        EXPECT_EQ(key->status, 200);
    }
    const auto answer = stalled.get();
    ASSERT_TRUE(answer) << "the stalled stream was not ended by the service";
    EXPECT_EQ(answer->status, 504);
}

TEST_F(TorrentStreamTest, ATorrentNoPageShowsLeavesTheSwarmWithItsResumeData) {
    StartService({"--idle-grace", "1"});
    Play(swarm_->hash);
    const auto first = Stream("bytes=0-99");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    // Nothing asks after it any more: it leaves, and says so.
    EXPECT_FALSE(service_->WaitFor("torrent (" + swarm_->hash + ") left the swarm").empty());
    const auto status = client_->Get("/torrent/" + swarm_->hash + "/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 404);
    EXPECT_TRUE(fs::exists(run_ / "state" / "miravue" / "resume" / (swarm_->hash + ".resume")))
        << ReadFile(run_ / "service.log");
    // Played again, it is back.
    Play(swarm_->hash);
    const auto again = Stream("bytes=0-99");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 206);
}

// A viewer who presses F9 again on a torrent that found nobody is not shown the old verdict at
// once: the new page waits as long as the first did.
TEST_F(TorrentStreamTest, ATorrentThatFoundNobodyPlayedAgainWaitsAnew) {
    StartService({"--no-peers-after", "3"}, /*told_of_seeder=*/false);
    const std::string lonely(40, 'c');
    Play(lonely);
    const auto status = [&] {
        const auto answer = client_->Get("/torrent/" + lonely + "/status");
        return answer ? answer->body : std::string();
    };
    // Asked as the page asks, until the first page's wait has run out.
    std::string first;
    for (int i = 0; i < 600 && first.find("No peers found") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first = status();
    }
    ASSERT_THAT(first, HasSubstr("No peers found"));
    Play(lonely);
    EXPECT_THAT(status(), Not(HasSubstr("No peers found")));
}

// A tracker on this machine that hands out the seeder to whoever announces the swarm's hash.
class LoopbackTracker {
  public:
    LoopbackTracker(std::string hash, int seeder_port)
        : hash_(std::move(hash)), seeder_port_(seeder_port) {
        server_.Get("/announce",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        std::string hex;
                        for (const char byte : request.get_param_value("info_hash")) {
                            static constexpr char kDigits[] = "0123456789abcdef";
                            hex += kDigits[(static_cast<unsigned char>(byte) >> 4) & 0xF];
                            hex += kDigits[static_cast<unsigned char>(byte) & 0xF];
                        }
                        if (hex != hash_) {
                            response.set_content("d14:failure reason7:unknowne", "text/plain");
                            return;
                        }
                        ++announces_;
                        // One peer, compact: four address bytes and the port, big-endian.
                        const std::string peer = {127,
                                                  0,
                                                  0,
                                                  1,
                                                  static_cast<char>(seeder_port_ >> 8),
                                                  static_cast<char>(seeder_port_ & 0xFF)};
                        response.set_content("d8:intervali60e5:peers6:" + peer + "e", "text/plain");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackTracker() {
        server_.stop();
        thread_.join();
    }
    std::string AnnounceUrl() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/announce";
    }
    int announces() const { return announces_; }

  private:
    std::string hash_;
    int seeder_port_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> announces_{0};
    std::thread thread_;
};

TEST_F(TorrentStreamTest, ATrackerNamedOnlyInTheMagnetLinkFindsThePeers) {
    LoopbackTracker tracker(swarm_->hash, swarm_->seeder_port);
    // No DHT, no peer given, no public trackers: the link's own tracker is the only way.
    StartService({}, /*told_of_seeder=*/false);
    const std::string link = "magnet:?xt=urn:btih:" + swarm_->hash +
                             "&tr=" + httplib::detail::encode_query_param(tracker.AnnounceUrl());
    PlayLink(link, swarm_->hash);
    const auto part = Stream("bytes=0-99");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206) << ReadFile(run_ / "service.log");
    EXPECT_EQ(part->body, BlobBytes(0, 99));
    EXPECT_GE(tracker.announces(), 1);
}

// The link's own peer address, with no peer given, no tracker and no DHT, is the only way.
TEST_F(TorrentStreamTest, APeerNamedOnlyInTheMagnetLinkIsAsked) {
    StartService({}, /*told_of_seeder=*/false);
    const std::string link = "magnet:?xt=urn:btih:" + swarm_->hash +
                             "&x.pe=127.0.0.1:" + std::to_string(swarm_->seeder_port);
    PlayLink(link, swarm_->hash);
    const auto part = Stream("bytes=0-99");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206) << ReadFile(run_ / "service.log");
    EXPECT_EQ(part->body, BlobBytes(0, 99));
}

// Until the torrent's own name comes with its file list, the page shows the link's.
TEST_F(TorrentStreamTest, TheNameInTheMagnetLinkShowsBeforeTheFileList) {
    const std::string lonely(40, 'd');
    PlayLink("magnet:?xt=urn:btih:" + lonely + "&dn=Some+Film%20(1999)", lonely);
    const auto status = client_->Get("/torrent/" + lonely + "/status");
    ASSERT_TRUE(status);
    EXPECT_THAT(status->body, HasSubstr("\"name\":\"Some Film (1999)\""));
}

// The stop ends the process (a hang would end the test at its time limit) with the resume
// data written; how fast it is on a given machine is the benchmark's to say.
TEST_F(TorrentStreamTest, StopSavesResumeData) {
    Play(swarm_->hash);
    ASSERT_TRUE(Stream("bytes=0-99"));
    EXPECT_EQ(service_->Stop(), 0);
    const fs::path state = fs::path(std::getenv("XDG_STATE_HOME")) / "miravue";
    EXPECT_TRUE(fs::exists(state / "resume" / (swarm_->hash + ".resume")));
}

// A stop that arrives at a given point of start-up, of the stop itself or of a torrent's life.
// The service holds there until its stop thread has taken the request (MIRAVUE_STOP_AT), so
// every run meets the point rather than the runs whose timing happens to line up. It must end
// by itself, cleanly, with the resume data of a torrent whose file list it had.
struct StopCase {
    const char* name;
    const char* point;
    enum class Reach {
        kStartUp,   // the service stops itself before it serves
        kStopping,  // a stop sent once it listens meets the point on its way
        kPlay,      // a magnet's /play reaches the point
        kStream,    // a read of the torrent's file reaches the point
    } reach;
    bool resume_saved;  // false: the stop may come before the file list; not asked
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopAtPointTest : public TorrentStreamTest, public testing::WithParamInterface<StopCase> {
  protected:
    void SetUp() override {}
};

TEST_P(StopAtPointTest, EndsCleanly) {
    const StopCase& c = GetParam();
    setenv("MIRAVUE_STOP_AT", c.point, 1);
    if (c.reach == StopCase::Reach::kStartUp) {
        LaunchService({});
    } else {
        StartService({});
    }
    unsetenv("MIRAVUE_STOP_AT");
    ASSERT_FALSE(HasFatalFailure());
    int status = 0;
    switch (c.reach) {
        case StopCase::Reach::kStartUp:
            status = service_->Wait();
            break;
        case StopCase::Reach::kStopping:
            status = service_->Stop();
            break;
        case StopCase::Reach::kPlay:
            // Answered or cut off by the stop: either way the service is on its way out.
            client_->Get("/play?k=" + secret_ + "&u=magnet%3A%3Fxt%3Durn%3Abtih%3A" + swarm_->hash);
            status = service_->Wait();
            break;
        case StopCase::Reach::kStream:
            Play(swarm_->hash);
            Stream("bytes=0-99");
            status = service_->Wait();
            break;
    }
    const std::string log = ReadFile(run_ / "service.log");
    EXPECT_EQ(status, 0) << log;
    EXPECT_THAT(log, Not(HasSubstr("terminate called"))) << log;
    if (c.resume_saved) {
        const fs::path state = fs::path(std::getenv("XDG_STATE_HOME")) / "miravue";
        EXPECT_TRUE(fs::exists(state / "resume" / (swarm_->hash + ".resume")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, StopAtPointTest,
    testing::Values(StopCase{"EnginesStarted", "engines started", StopCase::Reach::kStartUp, false},
                    StopCase{"Bound", "bound", StopCase::Reach::kStartUp, false},
                    StopCase{"Serving", "serving", StopCase::Reach::kStartUp, false},
                    StopCase{"GateStopping", "gate stopping", StopCase::Reach::kStopping, false},
                    StopCase{"EngineStarting", "engine starting", StopCase::Reach::kPlay, false},
                    StopCase{"TorrentAdded", "torrent added", StopCase::Reach::kPlay, false},
                    StopCase{"Metadata", "metadata", StopCase::Reach::kPlay, true},
                    StopCase{"Reading", "reading", StopCase::Reach::kStream, true}),
    [](const testing::TestParamInfo<StopCase>& param) { return param.param.name; });

}  // namespace
