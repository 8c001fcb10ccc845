// The value classes' decoder: the token decoder's result built into values, and whole
// files read through the platform's file seam.

#include <memory>
#include <optional>
#include <string>

#include "platform/file_contents.h"
#include "torrent/bencode.h"
#include "torrent/bencode_tokens.h"

namespace miravue {

namespace {

using Index = BencodeTokens::Index;
using Kind = BencodeTokens::Kind;

// Recurses once per nesting level, which the decoder has bounded.
std::unique_ptr<CAtom> Build(const BencodeTokens& tokens, Index token) {
    switch (tokens.KindOf(token)) {
        case Kind::kInteger:
            return std::make_unique<CAtomLong>(tokens.Integer(token));
        case Kind::kString:
            return std::make_unique<CAtomString>(tokens.String(token));
        case Kind::kList: {
            auto list = std::make_unique<CAtomList>();
            for (Index element = token + 1; element < tokens.End(token);
                 element = tokens.Next(element)) {
                list->Append(Build(tokens, element));
            }
            return list;
        }
        case Kind::kDictionary:
            break;
    }
    CAtomDicti::EntryList entries;
    tokens.ForEachEntry(token, [&](Index key, Index value) {
        // The key as its ToText gives it: each NUL byte becomes a space.
        std::string text;
        tokens.AppendText(key, text);
        entries.emplace_back(std::move(text), Build(tokens, value));
    });
    auto dictionary = std::make_unique<CAtomDicti>();
    dictionary->Assign(std::move(entries));
    return dictionary;
}

std::unique_ptr<CAtom> Decode(const std::uint8_t* data, std::size_t size, std::size_t position,
                              std::optional<Kind> kind) {
    BencodeTokens tokens;
    if (!tokens.Decode(data, size, position, kind)) {
        return nullptr;
    }
    return Build(tokens, tokens.Root());
}

}  // namespace

std::unique_ptr<CAtom> DecodeValue(const std::uint8_t* data, std::size_t size,
                                   std::size_t position) {
    return Decode(data, size, position, std::nullopt);
}

std::unique_ptr<CAtom> DecodeInteger(const std::uint8_t* data, std::size_t size,
                                     std::size_t position) {
    return Decode(data, size, position, Kind::kInteger);
}

std::unique_ptr<CAtom> DecodeString(const std::uint8_t* data, std::size_t size,
                                    std::size_t position) {
    return Decode(data, size, position, Kind::kString);
}

std::unique_ptr<CAtom> DecodeList(const std::uint8_t* data, std::size_t size,
                                  std::size_t position) {
    return Decode(data, size, position, Kind::kList);
}

std::unique_ptr<CAtom> DecodeDictionary(const std::uint8_t* data, std::size_t size,
                                        std::size_t position) {
    return Decode(data, size, position, Kind::kDictionary);
}

std::unique_ptr<CAtom> DecodeValue(std::string_view data, std::size_t position) {
    return DecodeValue(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), position);
}

bool ReadWholeFile(const Text& path, Bytes& contents, std::uint64_t max_size) {
    contents.clear();
    platform::FileContents file;
    if (!platform::ReadFileContents(path, max_size, file)) {
        return false;
    }
    contents.assign(file.Data(), file.Data() + file.Size());
    return true;
}

std::unique_ptr<CAtom> DecodeFile(const Text& path) {
    platform::FileContents file;
    if (!platform::ReadFileContents(path, kMaxBencodeFileSize, file)) {
        return nullptr;
    }
    return DecodeValue(file.Data(), file.Size(), 0);
}

}  // namespace miravue
