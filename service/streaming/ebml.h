#pragma once
// The smallest pieces of the two containers' layouts that the service reads: big-endian whole
// numbers, and Matroska's EBML elements (an ID, a size, the content), each read within the
// bytes given.

#include <cstdint>
#include <optional>
#include <span>

namespace miravue::player_service {

std::uint64_t BigEndian(std::span<const char> bytes);

// One EBML variable-length number: an element ID keeps its length marker, a size drops it.
struct VarInt {
    std::uint64_t value = 0;
    int length = 0;
    bool unknown = false;  // a size of all ones: "to the end of the parent"
};

// Nullopt past the bytes or when the first byte marks no length.
std::optional<VarInt> ReadVarInt(std::span<const char> bytes, std::int64_t at, bool keep_marker);

struct Element {
    std::uint64_t id = 0;
    std::int64_t data = 0;  // where its content starts
    std::int64_t size = 0;  // -1: unknown
};

// The element whose header starts at `at`; nullopt when its header is not all in `bytes`.
std::optional<Element> ReadElement(std::span<const char> bytes, std::int64_t at);

}  // namespace miravue::player_service
