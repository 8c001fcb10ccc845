/*
 * Helpers shared across the engine: telling a disk-full error, wrapping an engine buffer as a
 * cached piece without copying it, and turning info hashes into hex text and back.
 */
#include "streaming/libtorrent_basics.h"

#include <array>
#include <optional>

#include "common/hex.h"

namespace miravue::player_service::engine {

bool IsDiskFull(const lt::error_code& error) {
    return error == boost::system::errc::no_space_on_device ||
           error == boost::system::errc::file_too_large;
}

CachedPiece CachedFrom(const boost::shared_array<char>& buffer, int size) {
    // The deleter does nothing itself; its captured copy of the shared_array keeps the buffer
    // alive until the last shared_ptr to it is gone.
    return CachedPiece{std::shared_ptr<const char[]>(buffer.get(), [keep = buffer](const char*) {}),
                       size};
}

std::string Hex(const lt::sha1_hash& hash) {
    std::string text;
    for (const char byte : hash) {
        AppendHexByte(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::optional<lt::sha1_hash> HashOfHex(std::string_view hex) {
    std::array<char, lt::sha1_hash::size()> bytes{};
    // Anything but exactly two digits per byte is refused before any parsing.
    if (hex.size() != 2 * bytes.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // High digit first: digit values 10 and 3 give 10 * 16 + 3 = 163.
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return lt::sha1_hash(bytes.data());
}

std::string HashOf(const lt::torrent_handle& handle) {
    // An alert may come for a torrent that has left the session since: its handle is no more.
    return handle.is_valid() ? Hex(handle.info_hashes().v1) : std::string();
}

}  // namespace miravue::player_service::engine
