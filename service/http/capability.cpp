#include "http/capability.h"

#include <algorithm>
#include <array>

#include "os/private_file.h"
#include "os/random_bytes.h"
#include "text/ascii.h"
#include "text/percent_decode.h"
#include "web/hex.h"

namespace miravue::player_service {

namespace {

bool IsSecretText(std::string_view text) {
    return text.size() == kSecretBytes * 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c); });
}

// The value of `name` among the "a=b; c=d" pairs of a Cookie header, or empty.
std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = TrimAscii(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
    }
    return {};
}

}  // namespace

bool Capability::Matches(std::string_view presented) const {
    // Every byte compared, so that the time taken tells nothing of how much was right.
    if (secret_.empty() || presented.size() != secret_.size()) {
        return false;
    }
    unsigned difference = 0;
    for (size_t i = 0; i < secret_.size(); ++i) {
        difference |= static_cast<unsigned char>(secret_[i] ^ presented[i]);
    }
    return difference == 0;
}

bool Capability::GrantedBy(std::string_view target, std::string_view cookie_header) const {
    return Matches(QueryParameter(target, kCapabilityParameter)) ||
           Matches(CookieValue(cookie_header, kCapabilityCookie));
}

std::string Capability::CookieToSet() const {
    return std::string(kCapabilityCookie) + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict";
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto found = existing()) {
            return found;
        }
        std::optional<Capability> fresh = NewCapability();
        if (!fresh) {
            error = "the system gave no random bytes for the service's secret";
            return std::nullopt;
        }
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
    error = "cannot keep the service's secret in " + path.string();
    return std::nullopt;
}

}  // namespace miravue::player_service
