#pragma once
// Reads one scalar (an integer or a byte string) of bencoded data at a position, checking
// every byte against the size. It keeps what it learnt of the data between reads (where the
// last "e" is, where the digit run read last ends), so that reading stays linear in the data
// however the elements' positions shift: digit runs are scanned once, and the "is there an e
// further on" question is answered from the position of the last "e". A string's count with
// more digits than a 32-bit number has, or running past the end of the data, gives none.
// The reads are inline, since the decoder makes one per value; the scans done once per run
// or once per data are not.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "torrent/bencode_text.h"

namespace miravue::bencode_detail {

// A scalar as read.
struct Scalar {
    // Where its token points: an integer's first byte, a string's colon.
    std::uint64_t position = 0;
    // An integer's value, a string's byte count.
    std::int64_t number = 0;
    // The size of its canonical encoding, by which the decoder moves on.
    std::int64_t encoded_size = 0;
    // Whether the data holds it exactly as the encoder would write it.
    bool verbatim = false;
};

class Scanner {
  public:
    Scanner(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The integer whose "i" (or whatever byte stands in its place) is at p. False when no
    // "e" follows it anywhere in the data.
    bool Integer(std::uint64_t p, Scalar& out);
    // The byte string whose count starts at p. False unless the count is digits up to a
    // colon, fits a signed 32-bit number and the bytes it counts are in the data.
    bool String(std::uint64_t p, Scalar& out);

  private:
    static constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t kMaxStringCount = std::numeric_limits<std::int32_t>::max();
    // A count with more significant digits than this is certainly beyond kMaxStringCount.
    static constexpr std::uint64_t kMaxCountDigits = 10;

    bool HasEAfter(std::uint64_t p) {
        if (!last_e_known_) {
            FindLastE();
        }
        return last_e_ != kNoPosition && last_e_ > p;
    }
    void FindLastE();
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
        last_significant_ = kNoPosition;
        if (end - p > kMaxCountDigits) {
            FindLastSignificant();
        }
        return end;
    }
    void FindLastSignificant();

    const std::uint8_t* data_;
    std::size_t size_;
    bool last_e_known_ = false;
    std::uint64_t last_e_ = kNoPosition;
    std::uint64_t run_start_ = 1;
    std::uint64_t run_end_ = 0;
    std::uint64_t last_significant_ = kNoPosition;
};

inline bool Scanner::Integer(std::uint64_t p, Scalar& out) {
    if (!HasEAfter(p)) {
        return false;
    }
    const std::int64_t value = ParseInteger(data_, size_, p);
    // Canonical when the text between "i" and "e" is exactly the shortest decimal.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::uint64_t>(written.ptr - digits);
    out.position = p;
    out.number = value;
    out.encoded_size = DecimalLength(value) + 2;
    out.verbatim = length + 1 < size_ - p && data_[p + length + 1] == 'e' &&
                   std::memcmp(data_ + p + 1, digits, length) == 0;
    return true;
}

inline bool Scanner::String(std::uint64_t p, Scalar& out) {
    const std::uint64_t colon = DigitRunEnd(p);
    // Every byte before the first ":" must be a digit: the run must end at a colon.
    if (colon >= size_ || colon == p || data_[colon] != ':') {
        return false;
    }
    if (colon - p > kMaxCountDigits && last_significant_ != kNoPosition && last_significant_ >= p) {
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
    const std::int64_t digits = DecimalLength(n);
    out.position = colon;
    out.number = n;
    out.encoded_size = digits + 1 + n;
    out.verbatim = static_cast<std::int64_t>(colon - p) == digits;  // no leading zero
    return true;
}

}  // namespace miravue::bencode_detail
