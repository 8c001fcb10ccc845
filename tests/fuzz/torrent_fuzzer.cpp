// Fuzzes the bencode decoder, the canonical encoder and the torrent reader, and checks
// the properties they promise on any input:
// - a decoded value's EncodedSize is the length of its encoding;
// - the canonical encoding decodes back to a value that encodes to the same bytes;
// - the tokens encode to the same bytes as the values built from them, and find the same
//   value under each key of a dictionary;
// - the reader's info hash is the SHA-1 of the values' encoding of "info";
// - both SHA-1 transforms give the same digest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "torrent/bencode.h"
#include "torrent/bencode_tokens.h"
#include "torrent/sha1.h"
#include "torrent/torrent_file_info.h"

namespace {

using namespace miravue;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

Bytes TokenEncoding(const BencodeTokens& tokens, BencodeTokens::Index token) {
    Bytes out;
    EncodeTokenTo(tokens, token, [&out](const std::uint8_t* data, std::size_t count) {
        out.insert(out.end(), data, data + count);
    });
    return out;
}

// The value's encoding when it is a dictionary: each key found by the tokens holds a value
// that encodes alike.
void CheckEntries(const CAtom& value, const BencodeTokens& tokens, BencodeTokens::Index token) {
    if (!value.IsDicti()) {
        return;
    }
    for (const auto& [key, element] : static_cast<const CAtomDicti&>(value).Entries()) {
        const BencodeTokens::Index found = tokens.Find(token, key);
        Check(found != BencodeTokens::kNone);
        Check(TokenEncoding(tokens, found) == EncodeValue(*element));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = DecodeValue(data, size, 0);
    BencodeTokens tokens;
    Check(tokens.Decode(data, size, 0) == (value != nullptr));
    std::string info_hash = Sha1Hex(reinterpret_cast<const std::uint8_t*>("de"), 2);
    if (value) {
        const Bytes encoded = EncodeValue(*value);
        Check(static_cast<std::int64_t>(encoded.size()) == value->EncodedSize());
        Check(TokenEncoding(tokens, tokens.Root()) == encoded);
        CheckEntries(*value, tokens, tokens.Root());
        const auto again = DecodeValue(encoded.data(), encoded.size(), 0);
        Check(again != nullptr);
        Check(EncodeValue(*again) == encoded);
        if (value->IsDicti()) {
            const CAtom* info = static_cast<const CAtomDicti&>(*value).Find("info");
            if (info != nullptr && info->IsDicti()) {
                const Bytes info_bytes = EncodeValue(*info);
                info_hash = Sha1Hex(info_bytes.data(), info_bytes.size());
            }
        }
    }
    const TorrentFileInfo record = ReadTorrentBytes(data, size);
    Check(record.FileSizes.size() == record.FilePaths.size());
    Check(record.InfoHash == (value && value->IsDicti() ? info_hash : ""));
    Check(Sha1Hex(data, size, Sha1Path::kPortable) == Sha1Hex(data, size, Sha1Path::kFastest));
    return 0;
}
