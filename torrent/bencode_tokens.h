#pragma once
// A decoded bencoded value as one flat array of tokens over the bytes it came from: no
// object per value and no copy of any string. The decoder here is the only one; the value
// classes are built from its tokens, so both read any input alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "torrent/large_allocator.h"

namespace miravue {

// Data larger than this is not decoded at all: a position and a kind share 32 bits, which
// keeps a token at eight bytes. The largest file read is far smaller.
inline constexpr std::size_t kMaxBencodeDataSize = (std::size_t{1} << 30) - 1;

// Deeper nesting than this makes the decoder give none: real torrents nest four or five
// levels, and building values from the tokens and encoding them recurse once per level,
// which stays small even on the 1 MiB main-thread stack of Windows.
inline constexpr int kMaxBencodeNesting = 1000;

// Data holding more values than this does not decode: the tokens of the largest file
// read could otherwise take four times its size. A torrent listing a million files holds
// about seven million values.
inline constexpr std::size_t kMaxBencodeTokens = std::size_t{1} << 24;

class BencodeTokens {
  public:
    using Index = std::uint32_t;
    static constexpr Index kNone = 0xffffffff;
    enum class Kind : std::uint8_t { kInteger, kString, kList, kDictionary };

    explicit BencodeTokens(std::size_t max_tokens = kMaxBencodeTokens) : max_tokens_(max_tokens) {}

    // Decodes the value at `position` with the same tolerance, limits and position shift
    // as DecodeValue. `kind` reads the value as that kind whatever byte stands there (the
    // entry points for one kind do that); none takes the kind from the byte. False, and
    // no tokens, when nothing decodes. The bytes are read in place, not copied: they must
    // stay unchanged while the tokens are used.
    bool Decode(const std::uint8_t* data, std::size_t size, std::size_t position,
                std::optional<Kind> kind = std::nullopt);

    // The decoded value, or kNone when nothing was decoded.
    Index Root() const { return tokens_.empty() ? kNone : 0; }
    Kind KindOf(Index token) const { return static_cast<Kind>(tokens_[token].position >> 30); }
    bool IsContainer(Index token) const {
        const Kind kind = KindOf(token);
        return kind == Kind::kList || kind == Kind::kDictionary;
    }

    // The number an integer holds.
    std::int64_t Integer(Index integer) const;
    // A string's bytes unchanged, NULs included; they point into the decoded data.
    std::string_view String(Index string) const;
    // Number of characters of ToText: the decimal digits of an integer, a string's count,
    // 0 for a container.
    std::size_t TextLength(Index token) const;
    // Appends ToText of the value: an integer's decimal digits, a string's bytes with each
    // NUL as a space, nothing for a container.
    void AppendText(Index token, std::string& out) const;

    // The value under `key` in a dictionary, compared with each key's text (its NULs as
    // spaces) as the value classes store it; kNone when there is none.
    Index Find(Index dictionary, std::string_view key) const;
    // The elements of a list, or the entries of a dictionary in the order the data holds
    // them, run from container + 1 up to End(container), each followed by Next(token); a
    // dictionary's entries are key and value tokens in turn.
    Index End(Index container) const { return tokens_[container].extra & kIndexMask; }
    Index Next(Index token) const { return IsContainer(token) ? End(token) : token + 1; }
    // Number of elements of a list.
    std::size_t ElementCount(Index list) const;
    // The bytes of a list or dictionary that the data holds exactly as the encoder would
    // write them (keys in order, each once, shortest numbers, no NUL in a key, closed by
    // its own "e"), so that they can be used as they are; empty for any other value.
    std::string_view Verbatim(Index container) const;
    // visit(key, value) for each entry of a dictionary in ascending key order, one entry per
    // key (the last one decoded). The key is a string token holding the raw key bytes.
    template <typename Visit>
    void ForEachEntry(Index dictionary, Visit&& visit) const {
        if (const Order* order = OrderOf(dictionary)) {
            for (std::uint32_t i = 0; i < order->count; ++i) {
                const Index key = keys_in_order_[order->first + i];
                visit(key, key + 1);
            }
            return;
        }
        for (Index key = dictionary + 1; key < End(dictionary); key = Next(key + 1)) {
            visit(key, key + 1);
        }
    }

  private:
    // A value: its kind, where it stands and one number more. For a string the position is
    // that of its colon and the number its byte count; for an integer, list or dictionary
    // the position is that of its first byte. A container's number is the index of the
    // token after its last descendant; an integer's is its value when that fits 32 bits,
    // and kLongInteger otherwise (its text is then read again).
    struct Token {
        std::uint32_t position;  // the kind in the top two bits
        std::uint32_t extra;
    };
    static constexpr std::uint32_t kPositionMask = (std::uint32_t{1} << 30) - 1;
    static constexpr std::uint32_t kLongInteger = 0x80000000;
    // Marks a dictionary whose keys came out of order or repeated: its key order is kept
    // apart, in keys_in_order_.
    static constexpr std::uint32_t kReordered = 0x80000000;
    // Marks a container written exactly as the encoder would write it.
    static constexpr std::uint32_t kVerbatim = 0x40000000;
    static constexpr std::uint32_t kIndexMask = kVerbatim - 1;
    // Where the key order of one reordered dictionary is kept.
    struct Order {
        Index dictionary;
        std::uint32_t first;  // in keys_in_order_
        std::uint32_t count;
    };

    class Decoder;

    const Order* OrderOf(Index dictionary) const;

    std::size_t max_tokens_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    // A large torrent's file list takes megabytes of tokens, written once each: in large
    // memory, they cost a few page faults instead of one per 4 KiB.
    std::vector<Token, LargeAllocator<Token>> tokens_;
    std::vector<Index> keys_in_order_;
    std::vector<Order> orders_;  // sorted by dictionary
};

}  // namespace miravue
