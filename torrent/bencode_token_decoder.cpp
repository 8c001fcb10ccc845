// The permissive bencode decoder, into a flat token array.
//
// Limits, stated up front: nesting deeper than kMaxBencodeNesting, more values than
// kMaxBencodeTokens, a string whose count does not fit a signed 32-bit number or runs past
// the end of the data, and data larger than kMaxBencodeDataSize all give none. Every byte read is
// checked against the size. Decoding is one loop with an explicit stack of open containers, so deep
// nesting costs no call stack; it is linear in the data (see the scanner of scalars).

#include <algorithm>
#include <limits>
#include <optional>

#include "torrent/bencode_scanner.h"
#include "torrent/bencode_text.h"
#include "torrent/bencode_tokens.h"

namespace miravue {

using bencode_detail::CompareKeyText;
using bencode_detail::IsDigit;

namespace {

// The kind of value that a byte starts, if any.
std::optional<BencodeTokens::Kind> KindStartedBy(std::uint8_t byte) {
    using Kind = BencodeTokens::Kind;
    switch (byte) {
        case 'i':
            return Kind::kInteger;
        case 'l':
            return Kind::kList;
        case 'd':
            return Kind::kDictionary;
        default:
            return bencode_detail::IsDigit(byte) ? std::optional(Kind::kString) : std::nullopt;
    }
}

}  // namespace

// Owns the containers being read and the entries of the dictionaries among them; the
// scanner owns what is known of the bytes.
class BencodeTokens::Decoder {
  public:
    explicit Decoder(BencodeTokens& out)
        : out_(out), data_(out.data_), size_(out.size_), scanner_(out.data_, out.size_) {
        // Never reallocated, so that a reference to an open container stays valid.
        open_.reserve(static_cast<std::size_t>(kMaxBencodeNesting));
    }

    bool Run(std::uint64_t position, Kind kind) {
        if (position >= size_) {
            return false;
        }
        std::int64_t size = 0;
        if (Begin(position, kind, size) == Begun::kFailed) {
            return false;
        }
        while (!open_.empty()) {
            if (!Step()) {
                return false;
            }
        }
        return true;
    }

  private:
    // A list or dictionary whose closing "e" has not been reached.
    struct Open {
        Index token;
        // Where the next element starts. Inside containers the decoder moves on by each
        // element's encoded size, not by the bytes it read, so non-canonical elements shift
        // it; this is what it has always done and what the info hash depends on.
        std::uint64_t next;
        std::int64_t encoded_size;  // so far
        bool dictionary;
        bool in_order;            // keys so far strictly ascending
        bool verbatim;            // everything so far as the encoder would write it
        bool nul_keys;            // a key so far holds a NUL, which its text shows as a space
        Index key;                // a key waiting for its value, or kNone
        std::int64_t key_size;    // its encoded size
        std::size_t first_entry;  // in entries_
    };
    // A dictionary entry, kept until its dictionary closes.
    struct Entry {
        Index key;
        std::int64_t encoded_size;  // of the key and the value together
    };
    enum class Begun { kFailed, kScalar, kOpened };

    // Reads what comes next in the innermost open container: its end, a key, or a value.
    bool Step() {
        Open& top = open_.back();
        const std::uint64_t q = top.next;
        // A key waiting for its value is followed by data: the key step made sure of it.
        if (top.key == kNone) {
            // A container cut off by the end of the data ends there, as if closed.
            if (q >= size_ || data_[q] == 'e') {
                CloseTop();
                return true;
            }
            if (top.dictionary) {
                return ReadKey(top, q);
            }
        }
        std::int64_t size = 0;
        const Begun begun = BeginAt(q, size);
        if (begun == Begun::kScalar) {
            Completed(top, size);
        }
        return begun != Begun::kFailed;
    }

    // Counts a value of `size` bytes, just completed, into the container that holds it.
    void Completed(Open& container, std::int64_t size) {
        container.verbatim = container.verbatim && verbatim_;
        if (container.dictionary) {
            AddEntry(container, size);
        } else {
            container.next += static_cast<std::uint64_t>(size);
            container.encoded_size += size;
        }
    }

    // Only a byte string can be a key; nothing else is worth decoding here.
    bool ReadKey(Open& dictionary, std::uint64_t q) {
        std::int64_t key_size = 0;
        if (!IsDigit(data_[q]) || Full() || !String(q, key_size)) {
            return false;
        }
        dictionary.next = q + static_cast<std::uint64_t>(key_size);
        const auto key = static_cast<Index>(out_.tokens_.size() - 1);
        // A key is encoded as its text, which differs from its bytes by each NUL.
        if (Key(key).find('\0') != std::string_view::npos) {
            dictionary.nul_keys = true;
        }
        dictionary.verbatim = dictionary.verbatim && verbatim_ && !dictionary.nul_keys;
        if (dictionary.next >= size_) {
            out_.tokens_.pop_back();  // a key at the end of the data, without a value
        } else {
            dictionary.key = key;
            dictionary.key_size = key_size;
        }
        return true;
    }

    // Starts the value at q. A scalar is complete at once, with its encoded size in
    // `size`; a container is opened and completes when it closes.
    Begun BeginAt(std::uint64_t q, std::int64_t& size) {
        const std::optional<Kind> kind = KindStartedBy(data_[q]);
        return kind ? Begin(q, *kind, size) : Begun::kFailed;
    }

    Begun Begin(std::uint64_t q, Kind kind, std::int64_t& size) {
        if (Full()) {
            return Begun::kFailed;
        }
        switch (kind) {
            case Kind::kInteger:
                return Integer(q, size) ? Begun::kScalar : Begun::kFailed;
            case Kind::kString:
                return String(q, size) ? Begun::kScalar : Begun::kFailed;
            case Kind::kList:
            case Kind::kDictionary:
                break;
        }
        if (open_.size() >= static_cast<std::size_t>(kMaxBencodeNesting)) {
            return Begun::kFailed;
        }
        const auto token = static_cast<Index>(out_.tokens_.size());
        Push(kind, q, 0);
        // Read as a kind other than its first byte's, its bytes are not its encoding.
        const bool own_byte = data_[q] == (kind == Kind::kDictionary ? 'd' : 'l');
        open_.push_back({token, q + 1, 2, kind == Kind::kDictionary, true, own_byte, false, kNone,
                         0, entries_.size()});
        return Begun::kOpened;
    }

    bool Integer(std::uint64_t p, std::int64_t& size) {
        bencode_detail::Scalar integer;
        if (!scanner_.Integer(p, integer)) {
            return false;
        }
        const std::int64_t value = integer.number;
        const bool fits = value > std::numeric_limits<std::int32_t>::min() &&
                          value <= std::numeric_limits<std::int32_t>::max();
        Push(Kind::kInteger, integer.position,
             fits ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) : kLongInteger);
        size = integer.encoded_size;
        verbatim_ = integer.verbatim;
        return true;
    }

    bool String(std::uint64_t p, std::int64_t& size) {
        bencode_detail::Scalar string;
        if (!scanner_.String(p, string)) {
            return false;
        }
        Push(Kind::kString, string.position, static_cast<std::uint32_t>(string.number));
        size = string.encoded_size;
        verbatim_ = string.verbatim;
        return true;
    }

    void AddEntry(Open& dictionary, std::int64_t value_size) {
        const std::int64_t entry_size = dictionary.key_size + value_size;
        dictionary.next += static_cast<std::uint64_t>(value_size);
        dictionary.encoded_size += entry_size;
        if (dictionary.in_order && entries_.size() > dictionary.first_entry &&
            CompareKeyText(Key(entries_.back().key), Key(dictionary.key), false,
                           !dictionary.nul_keys) >= 0) {
            dictionary.in_order = false;
        }
        entries_.push_back({dictionary.key, entry_size});
        dictionary.key = kNone;
    }

    // Closes the innermost open container and counts it into the one that holds it.
    void CloseTop() {
        const std::int64_t closed = Close();
        if (!open_.empty()) {
            Completed(open_.back(), closed);
        }
    }

    // Closes the innermost open container and gives its encoded size.
    std::int64_t Close() {
        const Open& top = open_.back();
        std::int64_t size = top.encoded_size;
        auto extra = static_cast<std::uint32_t>(out_.tokens_.size());
        if (top.dictionary && !top.in_order) {
            size = KeepLastOfEachKey(top);
            extra |= kReordered;
        }
        // Its bytes are its encoding when all it holds is, in order, and its own "e" closes
        // it rather than the end of the data.
        verbatim_ = top.verbatim && top.in_order && top.next < size_;
        if (verbatim_) {
            extra |= kVerbatim;
        }
        out_.tokens_[top.token].extra = extra;
        entries_.resize(top.first_entry);
        open_.pop_back();
        return size;
    }

    // Sorts a dictionary's entries by key and keeps, of equal keys, the one decoded last:
    // what putting each entry in turn would leave, in time n log n even for a dictionary
    // decoded in reverse order. Gives the encoded size of what is kept.
    std::int64_t KeepLastOfEachKey(const Open& dictionary) {
        const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(dictionary.first_entry);
        const bool plain = !dictionary.nul_keys;
        std::stable_sort(first, entries_.end(), [this, plain](const Entry& a, const Entry& b) {
            return CompareKeyText(Key(a.key), Key(b.key), false, plain) < 0;
        });
        Order order{dictionary.token, static_cast<std::uint32_t>(out_.keys_in_order_.size()), 0};
        std::int64_t size = 2;
        for (auto it = first; it != entries_.end(); ++it) {
            const auto next = it + 1;
            if (next != entries_.end() &&
                CompareKeyText(Key(next->key), Key(it->key), false, plain) == 0) {
                continue;
            }
            out_.keys_in_order_.push_back(it->key);
            ++order.count;
            size += it->encoded_size;
        }
        out_.orders_.push_back(order);
        return size;
    }

    std::string_view Key(Index key) const { return out_.String(key); }

    bool Full() const { return out_.tokens_.size() >= out_.max_tokens_; }

    void Push(Kind kind, std::uint64_t position, std::uint32_t extra) {
        out_.tokens_.push_back(
            {static_cast<std::uint32_t>(position) | static_cast<std::uint32_t>(kind) << 30, extra});
    }

    BencodeTokens& out_;
    const std::uint8_t* data_;
    std::size_t size_;
    bencode_detail::Scanner scanner_;
    std::vector<Open> open_;
    std::vector<Entry> entries_;
    // Whether the value completed last is written in the data exactly as the encoder
    // would write it.
    bool verbatim_ = false;
};

bool BencodeTokens::Decode(const std::uint8_t* data, std::size_t size, std::size_t position,
                           std::optional<Kind> kind) {
    tokens_.clear();
    keys_in_order_.clear();
    orders_.clear();
    data_ = data;
    size_ = data == nullptr ? 0 : size;
    if (size_ > kMaxBencodeDataSize || position >= size_) {
        size_ = 0;
        return false;
    }
    if (!kind) {
        kind = KindStartedBy(data_[position]);
        if (!kind) {
            return false;
        }
    }
    // A torrent's file list takes a token per seven bytes or so, its piece hashes hardly
    // any; reserving for the denser kind costs only address space where they are few.
    tokens_.reserve(
        std::min(std::min<std::size_t>(size_ - position, 1u << 24) / 8 + 16, max_tokens_));
    if (!Decoder(*this).Run(position, *kind)) {
        tokens_.clear();
        keys_in_order_.clear();
        orders_.clear();
        return false;
    }
    std::sort(orders_.begin(), orders_.end(),
              [](const Order& a, const Order& b) { return a.dictionary < b.dictionary; });
    return true;
}

}  // namespace miravue
