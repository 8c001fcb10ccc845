#pragma once
// The capability that sets Miravue's own requests apart from any web page's: a secret of the
// user's login that only the program learns (from /key, which no other origin can read) and
// that it puts in the /play address of each top-level load, the one place it counts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace miravue::player_service {

// 128 bits from the system's random source.
constexpr size_t kSecretBytes = 16;
// The query parameter of /play that carries it.
constexpr std::string_view kCapabilityParameter = "k";

class Capability {
  public:
    explicit Capability(std::string secret) : secret_(std::move(secret)) {}

    const std::string& secret() const { return secret_; }

    // Whether a request target carries the secret ("k" in its query).
    bool GrantedBy(std::string_view target) const;

  private:
    bool Matches(std::string_view presented) const;

    std::string secret_;
};

// A new secret, as 32 lower-case hex digits. Nullopt when the system gives no random bytes.
std::optional<Capability> NewCapability();

// The login's secret at `path`: the one a service before this one wrote there, else a new one
// written there for those after it. Nullopt, with `error` set, when neither can be had.
std::optional<Capability> LoadOrCreateCapability(const std::filesystem::path& path,
                                                 std::string& error);

}  // namespace miravue::player_service
