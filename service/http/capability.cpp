/*
 * Makes, checks and keeps the login's secret. It is drawn as random bytes and written as
 * lower-case hex. It is compared in constant time against a request's "k" query parameter. It is
 * kept in a private file that later services read back. Loading prefers a valid file already
 * there, otherwise writes a fresh one, and settles a race with another starting service by reading
 * the file again before removing it.
 */
#include "http/capability.h"

#include <algorithm>
#include <array>

#include "common/hex.h"
#include "os/private_file.h"
#include "os/random_bytes.h"
#include "text/percent_decode.h"

namespace miravue::player_service {

namespace {

// Only text of exactly twice kSecretBytes hex digits counts as a stored secret. Anything shorter,
// longer or not hex is treated as absent.
bool IsSecretText(std::string_view text) {
    return text.size() == kSecretBytes * 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c); });
}

}  // namespace

bool Capability::Matches(std::string_view presented) const {
    // Every byte compared, so that the time taken tells nothing of how much was right.
    if (secret_.empty() || presented.size() != secret_.size()) {
        return false;
    }
    unsigned difference = 0;
    for (size_t i = 0; i < secret_.size(); ++i) {
        // The XOR of each byte pair is OR-ed in, so a single differing byte leaves a nonzero
        // result, whatever its position.
        difference |= static_cast<unsigned char>(secret_[i] ^ presented[i]);
    }
    return difference == 0;
}

bool Capability::GrantedBy(std::string_view target) const {
    return Matches(QueryParameter(target, kCapabilityParameter));
}

std::optional<Capability> NewCapability() {
    std::array<unsigned char, kSecretBytes> bytes{};
    if (!FillWithSystemRandom(bytes)) {
        return std::nullopt;
    }
    std::string text;
    for (const unsigned char byte : bytes) {
        AppendHexByte(text, byte);
    }
    return Capability(std::move(text));
}

std::optional<Capability> LoadOrCreateCapability(const std::filesystem::path& path,
                                                 std::string& error) {
    const auto existing = [&]() -> std::optional<Capability> {
        if (const auto text = ReadPrivateFile(path, kSecretBytes * 2);
            text && IsSecretText(*text)) {
            return Capability(*text);
        }
        return std::nullopt;
    };
    // There are two rounds. When a create fails with no error, the file in the way is removed and
    // the second round tries again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto found = existing()) {
            return found;
        }
        std::optional<Capability> fresh = NewCapability();
        if (!fresh) {
            error = "the system gave no random bytes for the service's secret";
            return std::nullopt;
        }
        // A failed create with `error` still empty means something already occupies the path. With
        // `error` set, the failure is final and nothing is removed.
        if (CreatePrivateFile(path, fresh->secret(), error)) {
            return fresh;
        }
        if (!error.empty()) {
            return std::nullopt;
        }
        // Something is there: a service started at the same moment may just have written the
        // login's secret; anything else (a leftover, another user's file) goes.
        if (auto found = existing()) {
            return found;
        }
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // Reached only when neither round found a valid secret nor managed to write a new one.
    error = "cannot keep the service's secret in " + path.string();
    return std::nullopt;
}

}  // namespace miravue::player_service
