// What the owner look-up before each play costs: the kernel's listener table read for both
// address families and matched, with the machine holding some or many listeners.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/listener_owner.h"

namespace miravue {
namespace {

// Listening sockets on ephemeral loopback ports, closed with the set.
class Listeners {
  public:
    explicit Listeners(int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 1) != 0) {
                if (fd >= 0) {
                    ::close(fd);
                }
                continue;
            }
            fds_.push_back(fd);
        }
    }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;
    ~Listeners() {
        for (const int fd : fds_) {
            ::close(fd);
        }
    }

  private:
    std::vector<int> fds_;
};

void BM_LoopbackListenerOwner(benchmark::State& state) {
    const Listeners listeners(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::LoopbackListenerOwner(platform::LoopbackFamily::kIpv4, 17380));
    }
}
BENCHMARK(BM_LoopbackListenerOwner)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace miravue

BENCHMARK_MAIN();
