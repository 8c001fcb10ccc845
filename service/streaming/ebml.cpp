/*
 * Decodes big-endian integers and EBML variable-length numbers. An element header is two such
 * numbers in a row: an ID that keeps its length marker, then a size without it, followed by the
 * content.
 */
#include "streaming/ebml.h"

namespace miravue::player_service {

std::uint64_t BigEndian(std::span<const char> bytes) {
    std::uint64_t value = 0;
    for (const char byte : bytes) {
        // Bytes shift in most significant first; beyond eight bytes, the earliest ones are shifted
        // out.
        value = (value << 8) | static_cast<unsigned char>(byte);
    }
    return value;
}

std::optional<VarInt> ReadVarInt(std::span<const char> bytes, std::int64_t at, bool keep_marker) {
    if (at < 0 || at >= static_cast<std::int64_t>(bytes.size())) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(bytes[static_cast<size_t>(at)]);
    int length = 1;
    // The length is the count of leading zero bits plus one. For example, first byte 0x1A has
    // three leading zeros, so the number is 4 bytes long.
    while (length <= 8 && (first & (0x80 >> (length - 1))) == 0) {
        ++length;
    }
    if (length > 8 || at + length > static_cast<std::int64_t>(bytes.size())) {
        return std::nullopt;
    }
    VarInt result;
    result.length = length;
    // A size drops its marker, so 0x81 reads as 1, while an ID keeps it, so 0x1A45DFA3 stays
    // whole.
    std::uint64_t value = keep_marker ? first : (first & (0xFF >> length));
    // A size is unknown when all its value bits are ones, such as 0xFF for a one-byte size.
    bool all_ones = (first & (0xFF >> length)) == (0xFF >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[static_cast<size_t>(at + i)]);
        value = (value << 8) | next;
        all_ones = all_ones && next == 0xFF;
    }
    result.value = value;
    result.unknown = !keep_marker && all_ones;
    return result;
}

std::optional<Element> ReadElement(std::span<const char> bytes, std::int64_t at) {
    const auto id = ReadVarInt(bytes, at, true);
    if (!id) {
        return std::nullopt;
    }
    const auto size = ReadVarInt(bytes, at + id->length, false);
    // Sizes above 2^56 are refused so that offset sums stay within int64. An unknown 8-byte size
    // is 2^56-1 and passes.
    if (!size || size->value > (std::uint64_t{1} << 56)) {
        return std::nullopt;
    }
    return Element{id->value, at + id->length + size->length,
                   size->unknown ? -1 : static_cast<std::int64_t>(size->value)};
}

}  // namespace miravue::player_service
