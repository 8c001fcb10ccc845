/*
 * Checks that TakePassedSocket takes a socket announced through LISTEN_PID and LISTEN_FDS only
 * when one listening stream socket sits at descriptor 3 and the announcement names this process.
 * It also checks that PlayerService::Adopt serves HTTP on such a socket. Each parameterized case
 * builds a socket with MakeSocket and moves it to descriptor 3 through PassedFdSlot. It then sets
 * the environment and checks four things: the descriptor returned, whether an error was given,
 * that both variables are gone afterwards, and close-on-exec on a taken socket. The adopt tests
 * bind a loopback socket, read its port with PortOf, and fetch /key while Run works on another
 * thread.
 */
#include "os/socket_activation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "http/player_service.h"

namespace miravue::player_service {
namespace {

// Descriptor 3 is the first one after stdin, stdout and stderr, which is where a service manager
// places the first socket it passes.
constexpr int kPassedFd = 3;

// A loopback socket of the given type, bound to a free port; listening when asked.
int MakeSocket(int type, bool listen_on_it) {
    // The address is zeroed, so its port is 0 and bind picks a free loopback port. If any step
    // fails, the test is marked failed but the descriptor (possibly -1) is still returned and the
    // caller carries on.
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listen_on_it && listen(fd, 8) != 0)) {
        ADD_FAILURE() << "cannot make a loopback socket";
    }
    return fd;
}

// The port is read back from the kernel because the socket was bound with port 0; ntohs turns it
// from network order into a plain number.
int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Puts a descriptor where a service manager puts the first passed socket, and puts back
// whatever the test process had there.
class PassedFdSlot {
  public:
    // Holds a duplicate of whatever the test process had open at descriptor 3, or -1 if nothing
    // was open there. The destructor uses it to restore that descriptor or to close 3.
    PassedFdSlot() : saved_(dup(kPassedFd)) {}
    PassedFdSlot(const PassedFdSlot&) = delete;
    PassedFdSlot& operator=(const PassedFdSlot&) = delete;
    ~PassedFdSlot() {
        if (saved_ >= 0) {
            dup2(saved_, kPassedFd);
            close(saved_);
        } else {
            close(kPassedFd);
        }
    }
    // When 3 was free, socket() hands out the lowest free number and may return 3 itself. In that
    // case dup2 would be a no-op and the close would throw the socket away, so the move is
    // skipped.
    void Put(int fd) {
        if (fd != kPassedFd) {  // the socket may have landed there on its own
            dup2(fd, kPassedFd);
            close(fd);
        }
    }

  private:
    int saved_;
};

// Each kind selects the MakeSocket arguments used to fill descriptor 3: kNothing leaves the slot
// as it is.
enum class Passed { kNothing, kListeningTcp, kUnlistenedTcp, kUdp };

struct AnnouncementCase {
    const char* name;
    // nullopt leaves the variable unset. "self" is swapped for getpid() at run time, because the
    // case table is written before the process id is known.
    std::optional<std::string> pid;  // "self" is this process
    std::optional<std::string> fds;
    Passed passed;
    bool expect_socket;
    bool expect_error;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const AnnouncementCase& c, std::ostream* out) {
    *out << c.name;
}

class TakePassedSocketTest : public testing::TestWithParam<AnnouncementCase> {};

TEST_P(TakePassedSocketTest, TakesOnlyOneListeningStreamSocketMeantForThisProcess) {
    const AnnouncementCase& c = GetParam();
    PassedFdSlot slot;
    if (c.passed == Passed::kListeningTcp) {
        slot.Put(MakeSocket(SOCK_STREAM, true));
    } else if (c.passed == Passed::kUnlistenedTcp) {
        slot.Put(MakeSocket(SOCK_STREAM, false));
    } else if (c.passed == Passed::kUdp) {
        slot.Put(MakeSocket(SOCK_DGRAM, false));
    }
    // Both variables are cleared first, so values from the shell or from an earlier case cannot
    // leak into this one.
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    if (c.pid) {
        const std::string pid = *c.pid == "self" ? std::to_string(getpid()) : *c.pid;
        setenv("LISTEN_PID", pid.c_str(), 1);
    }
    if (c.fds) {
        setenv("LISTEN_FDS", c.fds->c_str(), 1);
    }

    const PassedSocket taken = TakePassedSocket();

    // A taken socket keeps its place at descriptor 3; anything else must give -1.
    EXPECT_EQ(taken.fd, c.expect_socket ? kPassedFd : -1);
    EXPECT_EQ(!taken.error.empty(), c.expect_error) << taken.error;
    // Never left for a child to take for its own.
    EXPECT_EQ(std::getenv("LISTEN_PID"), nullptr);
    EXPECT_EQ(std::getenv("LISTEN_FDS"), nullptr);
    if (c.expect_socket) {
        // A taken socket must carry close-on-exec, so programs the service starts do not inherit
        // it.
        EXPECT_NE(fcntl(kPassedFd, F_GETFD) & FD_CLOEXEC, 0);
    }
}

// An announcement that is absent, meant for another pid, missing its pid, zero or unparsable
// ("1x") yields neither a socket nor an error. A clear announcement that cannot be honoured yields
// an error: a count of 2, a socket that is not listening, or a datagram socket. The last lambda
// makes each case's name the test's name.
INSTANTIATE_TEST_SUITE_P(
    Announcements, TakePassedSocketTest,
    testing::Values(
        AnnouncementCase{"nothing_announced", std::nullopt, std::nullopt, Passed::kNothing, false,
                         false},
        AnnouncementCase{"one_listening_socket", "self", "1", Passed::kListeningTcp, true, false},
        AnnouncementCase{"meant_for_another_process", "1", "1", Passed::kListeningTcp, false,
                         false},
        AnnouncementCase{"no_pid", std::nullopt, "1", Passed::kListeningTcp, false, false},
        AnnouncementCase{"zero_sockets", "self", "0", Passed::kNothing, false, false},
        AnnouncementCase{"garbled_count", "self", "1x", Passed::kListeningTcp, false, false},
        AnnouncementCase{"two_sockets", "self", "2", Passed::kListeningTcp, false, true},
        AnnouncementCase{"socket_not_listening", "self", "1", Passed::kUnlistenedTcp, false, true},
        AnnouncementCase{"datagram_socket", "self", "1", Passed::kUdp, false, true}),
    [](const testing::TestParamInfo<AnnouncementCase>& param) { return param.param.name; });

// The socket is already listening before Run starts, so the client's connection waits in the
// backlog even if the serving thread has not begun accepting yet. The expected body is the play
// address built from the adopted port and the capability's secret, with an empty u.
TEST(PlayerServiceAdoptTest, ServesTheKeyEndpointOnTheAdoptedSocket) {
    const int listening = MakeSocket(SOCK_STREAM, true);
    const int port = PortOf(listening);
    PlayerService service(ServiceSettings{});
    std::string error;
    ASSERT_TRUE(service.Adopt(listening, error)) << error;
    EXPECT_EQ(service.host(), "127.0.0.1");
    EXPECT_EQ(service.port(), port);
    std::thread serving([&service] { service.Run(); });
    httplib::Client client("127.0.0.1", port);
    const httplib::Result key = client.Get("/key");
    // Stop is called only after the reply has arrived, so the request is answered before the
    // thread is joined.
    service.Stop();
    serving.join();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->status, 200);
    EXPECT_EQ(key->body, "http://127.0.0.1:" + std::to_string(port) +
                             "/play?k=" + service.capability().secret() + "&u=");
}

// A Unix-domain socket has no IP host or port to report, so Adopt must refuse it and fill the
// error. The test closes the descriptor itself afterwards.
TEST(PlayerServiceAdoptTest, RefusesASocketWithoutAnIpAddress) {
    const int local = socket(AF_UNIX, SOCK_STREAM, 0);
    PlayerService service(ServiceSettings{});
    std::string error;
    EXPECT_FALSE(service.Adopt(local, error));
    EXPECT_FALSE(error.empty());
    close(local);
}

}  // namespace
}  // namespace miravue::player_service
