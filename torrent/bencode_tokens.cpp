// Questions asked of decoded tokens: a scalar's value and text, a key's value, a
// container's elements and the bytes that encode it as they are.

#include "torrent/bencode_tokens.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "torrent/bencode_text.h"

namespace miravue {

using bencode_detail::CompareKeyText;
using bencode_detail::ParseInteger;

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
