// Fuzzes the player service's request handling: the bytes are one connection's, from the
// request line on, and the service answers them as it would on 127.0.0.1 (Host check, secret,
// peer's user, routes, ranges, bodies). Checks that the answer is HTTP and that the service
// never crashes, hangs or leaks on any input.
//
// The service is bound to a port the system picks; "@PORT@" in an input stands for it, so that
// the seeds can carry an allowed Host and the secret below and reach the routes behind them.
// The service's pages are made with random tokens: "@PAGE@" stands for the token of a torrent
// page of the fake torrent "aaaa…", "@MEDIAPAGE@" for that of a page of a media address, and
// "@STREAM@" for the stream address the torrent page was handed for its file 0, so that the
// seeds reach the routes behind a page's token and a media capability.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../service/support/fake_torrent_streamer.h"
#include "http/player_service.h"
#include "os/peer_user.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

using namespace miravue::player_service;

constexpr const char* kSecret = "00112233445566778899aabbccddeeff";

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Finds nothing, at once: a page link is answered without a helper process.
class NoPages final : public PageResolver {
  public:
    Resolution Resolve(const std::string&) override { return Resolution{}; }
    std::string Describe() override { return "none"; }
};

// Reads the input, keeps the first bytes of the answer; the addresses are those of a real
// loopback connection of this process, so the peer's user is this user.
class MemoryStream final : public httplib::Stream {
  public:
    MemoryStream(const std::string& input, const ConnectionEnds& ends)
        : input_(input), ends_(ends) {}

    bool is_readable() const override { return offset_ < input_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* destination, size_t size) override {
        if (offset_ >= input_.size()) {
            return -1;
        }
        const size_t n = std::min(size, input_.size() - offset_);
        std::memcpy(destination, input_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* source, size_t size) override {
        if (answer_start_.size() < keep_) {
            answer_start_.append(source, std::min(size, keep_ - answer_start_.size()));
        }
        return static_cast<ssize_t>(size);
    }
    // How much of the answer is kept: its start, or all of a page the fixture reads.
    void KeepAnswer(size_t bytes) { keep_ = bytes; }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = ends_.remote_address;
        port = ends_.remote_port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = ends_.local_address;
        port = ends_.local_port;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string& answer_start() const { return answer_start_; }

  private:
    const std::string& input_;
    const ConnectionEnds& ends_;
    size_t offset_ = 0;
    size_t keep_ = 16;
    std::string answer_start_;
};

// A connection of this process to itself, kept open for the ends it has.
ConnectionEnds OwnConnection() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    Check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    Check(::listen(listener, 1) == 0);
    Check(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    Check(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    const int server = ::accept(listener, nullptr, nullptr);
    Check(server >= 0);
    sockaddr_in local{};
    sockaddr_in remote{};
    length = sizeof local;
    Check(::getsockname(server, reinterpret_cast<sockaddr*>(&local), &length) == 0);
    length = sizeof remote;
    Check(::getpeername(server, reinterpret_cast<sockaddr*>(&remote), &length) == 0);
    return ConnectionEnds{"127.0.0.1", ntohs(local.sin_port), "127.0.0.1", ntohs(remote.sin_port)};
}

struct Fixture {
    Fixture() {
        auto fake = std::make_unique<FakeTorrentStreamer>();
        torrents = fake.get();
        torrents->Put(std::string(40, 'a'), {true, true, {"0123456789", std::string(70000, 'x')}});
        torrents->Put(std::string(40, 'b'), {false, true, {}});
        torrents->Put(std::string(40, 'c'), {true, false, {"slow"}});
        Engines engines;
        engines.torrents = std::move(fake);
        engines.page_resolver = std::make_unique<NoPages>();
        service = std::make_unique<PlayerService>(ServiceSettings{"", kSecret, {}, ""},
                                                  std::move(engines));
        port = service->BindAnyPort("127.0.0.1");
        Check(port > 0);
        ends = OwnConnection();
        OpenPages();
    }

    // The whole answer to one request.
    std::string Ask(const std::string& request) {
        MemoryStream connection(request, ends);
        connection.KeepAnswer(1 << 20);
        service->AnswerOne(connection);
        return connection.answer_start();
    }
    std::string Head(const std::string& target, const std::string& more = "") const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
               more + "\r\n";
    }
    static std::string Between(const std::string& text, const std::string& before, char end) {
        const size_t at = text.find(before);
        if (at == std::string::npos) {
            return {};
        }
        const size_t from = at + before.size();
        return text.substr(from, text.find(end, from) - from);
    }
    // The pages the seeds name; made again once an input may have pushed them out.
    void OpenPages() {
        const std::string meta = "<meta name=\"miravue-page\" content=\"";
        page = Between(Ask(Head(std::string("/play?k=") + kSecret +
                                "&u=magnet%3A%3Fxt%3Durn%3Abtih%3A" + std::string(40, 'a'))),
                       meta, '"');
        media_page = Between(
            Ask(Head(std::string("/play?k=") + kSecret + "&u=http%3A%2F%2F127.0.0.1%3A1%2Fv.mp4")),
            meta, '"');
        stream_address = Between(Ask(Head("/torrent/" + std::string(40, 'a') + "/stream/0",
                                          "X-Miravue-Page: " + page + "\r\n")),
                                 "\"src\":\"", '"');
        Check(page.size() == 32 && media_page.size() == 32 &&
              stream_address.starts_with("/stream/"));
        torrents->ForgetAdded();
    }

    FakeTorrentStreamer* torrents = nullptr;
    std::string page;
    std::string media_page;
    std::string stream_address;
    std::unique_ptr<PlayerService> service;
    int port = 0;
    ConnectionEnds ends;
};

void ReplaceAll(std::string& input, const std::string& name, const std::string& value) {
    for (size_t at = input.find(name); at != std::string::npos;
         at = input.find(name, at + value.size())) {
        input.replace(at, name.size(), value);
    }
}

std::string WithPlaceholders(const std::uint8_t* data, size_t size, const Fixture& fixture) {
    std::string input(reinterpret_cast<const char*>(data), size);
    ReplaceAll(input, "@PORT@", std::to_string(fixture.port));
    ReplaceAll(input, "@MEDIAPAGE@", fixture.media_page);
    ReplaceAll(input, "@PAGE@", fixture.page);
    ReplaceAll(input, "@STREAM@", fixture.stream_address);
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static Fixture fixture;
    const std::string input = WithPlaceholders(data, size, fixture);
    MemoryStream stream(input, fixture.ends);
    fixture.service->AnswerOne(stream);
    // Every input that is a request at all is answered, and in HTTP.
    if (!stream.answer_start().empty()) {
        Check(stream.answer_start().starts_with("HTTP/1.1 "));
    }
    fixture.torrents->ForgetAdded();
    // Each page the input made pushes out the least recently used one.
    if (input.find("/play") != std::string::npos || input.find("/history") != std::string::npos) {
        fixture.OpenPages();
    }
    return 0;
}
