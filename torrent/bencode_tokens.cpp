// The permissive bencode decoder, into a flat token array.
//
// Limits, stated up front: nesting deeper than kMaxBencodeNesting, more values than
// kMaxBencodeTokens, a string whose count does not fit a signed 32-bit number or runs past
// the end of the data, and data larger than kMaxBencodeDataSize all give none. Every byte read is
// checked against the size. Decoding is one loop with an explicit stack of open containers, so deep
// nesting costs no call stack; it is linear in the data: digit runs are scanned once, and the "is
// there an e further on" question is answered from the position of the last "e".

#include "torrent/bencode_tokens.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "torrent/bencode.h"

namespace miravue {

namespace {

using Index = BencodeTokens::Index;
using Kind = BencodeTokens::Kind;

constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxStringCount = std::numeric_limits<std::int32_t>::max();
// A count with more significant digits than this is certainly beyond kMaxStringCount.
constexpr std::uint64_t kMaxCountDigits = 10;

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The white space that formatted decimal input skips in the "C" locale.
bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer whose "i" (or whatever byte stands in its place) is at p: formatted decimal
// input over the bytes after it, that is white space, one sign, then digits up to the
// first non-digit. Text beyond the 64-bit range saturates, as strtoll does; text with no
// digits at all ("ie", "i-e", "ixe") is 0.
std::int64_t ParseInteger(const std::uint8_t* data, std::size_t size, std::uint64_t p) {
    std::uint64_t q = p + 1;
    while (q < size && IsSpace(data[q])) {
        ++q;
    }
    bool negative = false;
    if (q < size && (data[q] == '+' || data[q] == '-')) {
        negative = data[q] == '-';
        ++q;
    }
    constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = negative ? kMaxMagnitude + 1 : kMaxMagnitude;
    std::uint64_t magnitude = 0;
    for (; q < size && IsDigit(data[q]); ++q) {
        const std::uint64_t digit = data[q] - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    return magnitude == kMaxMagnitude + 1 ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
}

// The kind of value that a byte starts, if any.
std::optional<Kind> KindStartedBy(std::uint8_t byte) {
    switch (byte) {
        case 'i':
            return Kind::kInteger;
        case 'l':
            return Kind::kList;
        case 'd':
            return Kind::kDictionary;
        default:
            return IsDigit(byte) ? std::optional(Kind::kString) : std::nullopt;
    }
}

// Orders keys by their text, as the value classes store them: each NUL byte of `key` reads
// as a space; so does each of `other` unless it is text already. Bytes compare unsigned and
// the shorter key comes first when one is a prefix of the other.
// `plain` tells that no NUL is involved, so that the bytes compare as they are.
int CompareKeyText(std::string_view key, std::string_view other, bool other_is_text, bool plain) {
    if (plain) {
        return key.compare(other);
    }
    const std::size_t common = std::min(key.size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<std::uint8_t>(key[i] == '\0' ? ' ' : key[i]);
        const auto b =
            static_cast<std::uint8_t>(other[i] == '\0' && !other_is_text ? ' ' : other[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return key.size() < other.size() ? -1 : (key.size() > other.size() ? 1 : 0);
}

}  // namespace

class BencodeTokens::Decoder {
  public:
    explicit Decoder(BencodeTokens& out) : out_(out), data_(out.data_), size_(out.size_) {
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
            Open& top = open_.back();
            const std::uint64_t q = top.next;
            if (top.key != kNone) {
                // The value of the key just read; the key step made sure it is in the data.
                const Begun begun = BeginAt(q, size);
                if (begun == Begun::kFailed) {
                    return false;
                }
                if (begun == Begun::kScalar) {
                    top.verbatim = top.verbatim && verbatim_;
                    AddEntry(top, size);
                }
                continue;
            }
            if (q >= size_ || data_[q] == 'e') {
                // A container cut off by the end of the data ends there, as if closed.
                const std::int64_t closed = Close();
                if (open_.empty()) {
                    break;
                }
                Open& parent = open_.back();
                parent.verbatim = parent.verbatim && verbatim_;
                if (parent.dictionary) {
                    AddEntry(parent, closed);
                } else {
                    parent.next += static_cast<std::uint64_t>(closed);
                    parent.encoded_size += closed;
                }
                continue;
            }
            if (top.dictionary) {
                // Only a byte string can be a key; nothing else is worth decoding here.
                std::int64_t key_size = 0;
                if (!IsDigit(data_[q]) || Full() || !String(q, key_size)) {
                    return false;
                }
                top.next = q + static_cast<std::uint64_t>(key_size);
                // A key is encoded as its text, which differs from its bytes by each NUL.
                if (Key(static_cast<Index>(out_.tokens_.size() - 1)).find('\0') !=
                    std::string_view::npos) {
                    top.nul_keys = true;
                }
                top.verbatim = top.verbatim && verbatim_ && !top.nul_keys;
                if (top.next >= size_) {
                    out_.tokens_.pop_back();  // a key at the end of the data, without a value
                } else {
                    top.key = static_cast<Index>(out_.tokens_.size() - 1);
                    top.key_size = key_size;
                }
                continue;
            }
            const Begun begun = BeginAt(q, size);
            if (begun == Begun::kFailed) {
                return false;
            }
            if (begun == Begun::kScalar) {
                top.verbatim = top.verbatim && verbatim_;
                top.next += static_cast<std::uint64_t>(size);
                top.encoded_size += size;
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
        if (!HasEAfter(p)) {
            return false;
        }
        const std::int64_t value = ParseInteger(data_, size_, p);
        size = DecimalLength(value) + 2;
        // Canonical when the text between "i" and "e" is exactly the shortest decimal.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        const auto length = static_cast<std::uint64_t>(written.ptr - digits);
        verbatim_ = length + 1 < size_ - p && data_[p + length + 1] == 'e' &&
                    std::memcmp(data_ + p + 1, digits, length) == 0;
        const bool fits = value > std::numeric_limits<std::int32_t>::min() &&
                          value <= std::numeric_limits<std::int32_t>::max();
        Push(Kind::kInteger, p,
             fits ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) : kLongInteger);
        return true;
    }

    bool String(std::uint64_t p, std::int64_t& size) {
        const std::uint64_t colon = DigitRunEnd(p);
        // Every byte before the first ":" must be a digit: the run must end at a colon.
        if (colon >= size_ || colon == p || data_[colon] != ':') {
            return false;
        }
        if (colon - p > kMaxCountDigits && last_significant_ != kNoPosition &&
            last_significant_ >= p) {
            return false;
        }
        std::uint64_t count = 0;
        for (std::uint64_t q = colon - p > kMaxCountDigits ? colon - kMaxCountDigits : p; q < colon;
             ++q) {
            count = count * 10 + (data_[q] - '0');
        }
        if (count > kMaxStringCount || count > size_ - colon - 1) {
            return false;
        }
        const auto n = static_cast<std::int64_t>(count);
        size = DecimalLength(n) + 1 + n;
        verbatim_ = static_cast<std::int64_t>(colon - p) == DecimalLength(n);  // no leading zero
        Push(Kind::kString, colon, static_cast<std::uint32_t>(count));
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

    bool HasEAfter(std::uint64_t p) {
        if (!last_e_known_) {
            last_e_known_ = true;
            for (std::size_t i = size_; i-- > 0;) {
                if (data_[i] == 'e') {
                    last_e_ = i;
                    break;
                }
            }
        }
        return last_e_ != kNoPosition && last_e_ > p;
    }

    // The first non-digit at or after p (or size_). Positions inside the run scanned last
    // reuse its end, so a long run of leading zeros is not scanned again for every element
    // that the position shift lands in it.
    std::uint64_t DigitRunEnd(std::uint64_t p) {
        if (p >= run_start_ && p < run_end_) {
            return run_end_;
        }
        std::uint64_t end = p;
        while (end < size_ && IsDigit(data_[end])) {
            ++end;
        }
        run_start_ = p;
        run_end_ = end;
        // The last non-zero digit before the final kMaxCountDigits digits, if any: a count
        // starting at or before it has too many significant digits.
        last_significant_ = kNoPosition;
        if (end - p > kMaxCountDigits) {
            for (std::uint64_t q = end - kMaxCountDigits; q-- > p;) {
                if (data_[q] != '0') {
                    last_significant_ = q;
                    break;
                }
            }
        }
        return end;
    }

    BencodeTokens& out_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::vector<Open> open_;
    std::vector<Entry> entries_;
    // Whether the value completed last is written in the data exactly as the encoder
    // would write it.
    bool verbatim_ = false;
    bool last_e_known_ = false;
    std::uint64_t last_e_ = kNoPosition;
    std::uint64_t run_start_ = 1;
    std::uint64_t run_end_ = 0;
    std::uint64_t last_significant_ = kNoPosition;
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

std::int64_t BencodeTokens::Integer(Index integer) const {
    const Token& token = tokens_[integer];
    if (token.extra != kLongInteger) {
        return static_cast<std::int32_t>(token.extra);
    }
    return ParseInteger(data_, size_, token.position & kPositionMask);
}

std::string_view BencodeTokens::String(Index string) const {
    const Token& token = tokens_[string];
    return {reinterpret_cast<const char*>(data_) + (token.position & kPositionMask) + 1,
            token.extra};
}

std::size_t BencodeTokens::TextLength(Index token) const {
    switch (KindOf(token)) {
        case Kind::kInteger:
            return static_cast<std::size_t>(DecimalLength(Integer(token)));
        case Kind::kString:
            return tokens_[token].extra;
        default:
            return 0;
    }
}

void BencodeTokens::AppendText(Index token, std::string& out) const {
    const Kind kind = KindOf(token);
    if (kind == Kind::kInteger) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, Integer(token));
        out.append(digits, result.ptr);
    } else if (kind == Kind::kString) {
        const std::size_t start = out.size();
        out += String(token);
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\0', ' ');
    }
}

BencodeTokens::Index BencodeTokens::Find(Index dictionary, std::string_view key) const {
    if (const Order* order = OrderOf(dictionary)) {
        const auto first = keys_in_order_.begin() + order->first;
        const auto last = first + order->count;
        const auto found =
            std::lower_bound(first, last, key, [this](Index k, std::string_view sought) {
                return CompareKeyText(String(k), sought, true, false) < 0;
            });
        return found != last && CompareKeyText(String(*found), key, true, false) == 0 ? *found + 1
                                                                                      : kNone;
    }
    // In key order already: a walk that stops at the first key past the one sought. Keys
    // held exactly as encoded have no NUL.
    const bool plain = (tokens_[dictionary].extra & kVerbatim) != 0;
    for (Index k = dictionary + 1; k < End(dictionary); k = Next(k + 1)) {
        const int order = CompareKeyText(String(k), key, true, plain);
        if (order == 0) {
            return k + 1;
        }
        if (order > 0) {
            break;
        }
    }
    return kNone;
}

std::size_t BencodeTokens::ElementCount(Index list) const {
    std::size_t count = 0;
    for (Index element = list + 1; element < End(list); element = Next(element)) {
        ++count;
    }
    return count;
}

std::string_view BencodeTokens::Verbatim(Index container) const {
    if (!IsContainer(container) || (tokens_[container].extra & kVerbatim) == 0) {
        return {};
    }
    // The bytes end with the "e"s that close the containers down the last elements, one
    // after another, right after the innermost one's last element ends.
    std::size_t closes = 0;
    std::size_t end = 0;
    for (Index token = container;;) {
        const std::size_t position = tokens_[token].position & kPositionMask;
        const Kind kind = KindOf(token);
        if (kind == Kind::kString) {
            end = position + 1 + tokens_[token].extra;
            break;
        }
        if (kind == Kind::kInteger) {
            end = position + static_cast<std::size_t>(DecimalLength(Integer(token))) + 2;
            break;
        }
        ++closes;
        Index last = kNone;
        for (Index element = token + 1; element < End(token); element = Next(element)) {
            last = element;
        }
        if (last == kNone) {
            end = position + 1;
            break;
        }
        token = last;
    }
    const std::size_t start = tokens_[container].position & kPositionMask;
    return {reinterpret_cast<const char*>(data_) + start, end + closes - start};
}

const BencodeTokens::Order* BencodeTokens::OrderOf(Index dictionary) const {
    if ((tokens_[dictionary].extra & kReordered) == 0) {
        return nullptr;
    }
    const auto found = std::lower_bound(
        orders_.begin(), orders_.end(), dictionary,
        [](const Order& order, Index sought) { return order.dictionary < sought; });
    return found != orders_.end() && found->dictionary == dictionary ? &*found : nullptr;
}

}  // namespace miravue
