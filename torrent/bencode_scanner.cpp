// The scanner's scans over the data, each done once for the data or once per digit run.

#include "torrent/bencode_scanner.h"

namespace miravue::bencode_detail {

void Scanner::FindLastE() {
    last_e_known_ = true;
    for (std::size_t i = size_; i-- > 0;) {
        if (data_[i] == 'e') {
            last_e_ = i;
            break;
        }
    }
}

// The last non-zero digit before the final kMaxCountDigits digits of the run, if any: a
// count starting at or before it has too many significant digits.
void Scanner::FindLastSignificant() {
    for (std::uint64_t q = run_end_ - kMaxCountDigits; q-- > run_start_;) {
        if (data_[q] != '0') {
            last_significant_ = q;
            break;
        }
    }
}

}  // namespace miravue::bencode_detail
