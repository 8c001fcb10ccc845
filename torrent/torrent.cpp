// CTorrent: the questions the torrent reader asks of a decoded .torrent file.

#include "torrent/torrent.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "torrent/ole_date.h"
#include "torrent/sha1.h"
#include "torrent/tracker_url.h"

namespace miravue {

namespace {

using Index = BencodeTokens::Index;
using Kind = BencodeTokens::Kind;
constexpr Index kNone = BencodeTokens::kNone;
// How much of a long string is hashed before its pages are let go.
constexpr std::size_t kHashStep = 1u << 20;

std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void AsciiLower(Text& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

void AddTracker(Text url, bool normalize, std::vector<TrackerEntry>& trackers) {
    AsciiLower(url);
    if (normalize) {
        NormalizeTrackerUrl(url);
    }
    TrackerEntry entry;
    Text path;
    if (SplitTrackerUrl(url, entry.host, entry.port, path)) {
        trackers.push_back(std::move(entry));
    }
}

}  // namespace

bool CTorrent::Load(const Text& path) {
    platform::FileContents contents;
    if (path.empty() || !platform::ReadFileContents(path, kMaxBencodeFileSize, contents)) {
        return false;
    }
    return Adopt(std::move(contents));
}

bool CTorrent::LoadBytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return Adopt(platform::FileContents());
    }
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::memcpy(copy.get(), data, size);
    return Adopt(platform::FileContents(std::move(copy), size));
}

bool CTorrent::Adopt(platform::FileContents contents) {
    BencodeTokens tokens;
    if (!tokens.Decode(contents.Data(), contents.Size(), 0) ||
        tokens.KindOf(tokens.Root()) != Kind::kDictionary) {
        return false;
    }
    contents_ = std::move(contents);
    tokens_ = std::move(tokens);
    info_ = tokens_.Find(tokens_.Root(), "info");
    if (info_ != kNone && tokens_.KindOf(info_) != Kind::kDictionary) {
        info_ = kNone;
    }
    return true;
}

CTorrent::Index CTorrent::InRoot(std::string_view key) const {
    return tokens_.Root() == kNone ? kNone : tokens_.Find(tokens_.Root(), key);
}

CTorrent::Index CTorrent::InInfo(std::string_view key) const {
    return info_ == kNone ? kNone : tokens_.Find(info_, key);
}

namespace {

Text TextOf(const BencodeTokens& tokens, Index token) {
    Text text;
    if (token != kNone) {
        tokens.AppendText(token, text);
    }
    return text;
}

// The number in an integer; none for any other kind or for no value.
std::optional<std::int64_t> IntegerOf(const BencodeTokens& tokens, Index token) {
    if (token == kNone || tokens.KindOf(token) != Kind::kInteger) {
        return std::nullopt;
    }
    return tokens.Integer(token);
}

}  // namespace

bool CTorrent::GetTrackers(std::vector<TrackerEntry>& trackers) const {
    trackers.clear();
    const Index announce = InRoot("announce");
    if (announce == kNone) {
        return false;
    }
    AddTracker(TextOf(tokens_, announce), false, trackers);
    const Index announce_list = InRoot("announce-list");
    if (announce_list == kNone || tokens_.KindOf(announce_list) != Kind::kList) {
        return true;
    }
    trackers.clear();
    for (Index element = announce_list + 1; element < tokens_.End(announce_list);
         element = tokens_.Next(element)) {
        if (tokens_.KindOf(element) == Kind::kString) {
            AddTracker(TextOf(tokens_, element), true, trackers);
        } else if (tokens_.KindOf(element) == Kind::kList) {
            for (Index url = element + 1; url < tokens_.End(element); url = tokens_.Next(url)) {
                if (tokens_.KindOf(url) == Kind::kString) {
                    AddTracker(TextOf(tokens_, url), true, trackers);
                }
            }
        }
    }
    return true;
}

Text CTorrent::GetComment() const {
    return TextOf(tokens_, InRoot("comment"));
}

Text CTorrent::GetCreatedBy() const {
    return TextOf(tokens_, InRoot("created by"));
}

Text CTorrent::GetName() const {
    return TextOf(tokens_, InInfo("name"));
}

std::int64_t CTorrent::GetTotalSize() const {
    // Only an integer "length" makes the single-file form; otherwise the files count.
    if (const auto length = IntegerOf(tokens_, InInfo("length"))) {
        return *length;
    }
    std::int64_t total = 0;
    const Index files = CheckedFiles();
    if (files != kNone) {
        for (Index entry = files + 1; entry < tokens_.End(files); entry = tokens_.Next(entry)) {
            std::int64_t length = 0;
            Index path = kNone;
            FileAt(entry, length, path);
            total += length;
        }
    }
    return total;
}

std::int64_t CTorrent::GetTotalSize(const std::vector<std::int64_t>& file_sizes) const {
    if (const auto length = IntegerOf(tokens_, InInfo("length"))) {
        return *length;
    }
    std::int64_t total = 0;
    for (const std::int64_t size : file_sizes) {
        total += size;
    }
    return total;
}

std::int32_t CTorrent::GetPieceLength() const {
    return Low32(IntegerOf(tokens_, InInfo("piece length")).value_or(0));
}

std::int32_t CTorrent::GetPieceCount() const {
    const Index pieces = InInfo("pieces");
    if (pieces == kNone || tokens_.KindOf(pieces) != Kind::kString) {
        return 0;
    }
    const auto count = static_cast<std::int64_t>(tokens_.String(pieces).size());
    return static_cast<std::int32_t>((count + 19) / 20);
}

std::vector<std::string_view> CTorrent::GetPieceHashes() const {
    std::vector<std::string_view> groups;
    const Index pieces = InInfo("pieces");
    if (pieces == kNone || tokens_.KindOf(pieces) != Kind::kString) {
        return groups;
    }
    const std::string_view bytes = tokens_.String(pieces);
    for (std::size_t at = 0; at < bytes.size(); at += 20) {
        groups.push_back(bytes.substr(at, 20));
    }
    return groups;
}

bool CTorrent::FileAt(Index entry, std::int64_t& length, Index& path) const {
    if (tokens_.KindOf(entry) != Kind::kDictionary) {
        return false;
    }
    const auto found_length = IntegerOf(tokens_, tokens_.Find(entry, "length"));
    path = tokens_.Find(entry, "path");
    if (!found_length || *found_length < 0 || path == kNone ||
        tokens_.KindOf(path) != Kind::kList) {
        return false;
    }
    for (Index part = path + 1; part < tokens_.End(path); part = tokens_.Next(part)) {
        if (tokens_.KindOf(part) != Kind::kString) {
            return false;
        }
    }
    length = *found_length;
    return true;
}

CTorrent::Index CTorrent::CheckedFiles() const {
    const Index files = InInfo("files");
    if (files == kNone || tokens_.KindOf(files) != Kind::kList) {
        return kNone;
    }
    // Every entry is checked before any is used: one malformed entry lists no file.
    for (Index entry = files + 1; entry < tokens_.End(files); entry = tokens_.Next(entry)) {
        std::int64_t length = 0;
        Index path = kNone;
        if (!FileAt(entry, length, path)) {
            return kNone;
        }
    }
    return files;
}

Text CTorrent::PathText(Index path) const {
    std::size_t size = 0;
    for (Index part = path + 1; part < tokens_.End(path); part = tokens_.Next(part)) {
        size += 1 + tokens_.TextLength(part);
    }
    Text text;
    text.reserve(size);
    for (Index part = path + 1; part < tokens_.End(path); part = tokens_.Next(part)) {
        text.push_back('\\');
        tokens_.AppendText(part, text);
    }
    return text;
}

std::vector<FileEntry> CTorrent::GetFileEntries() const {
    std::vector<FileEntry> entries;
    const Index files = CheckedFiles();
    if (files == kNone) {
        return entries;
    }
    std::int32_t index = 0;
    for (Index entry = files + 1; entry < tokens_.End(files); entry = tokens_.Next(entry)) {
        FileEntry file;
        Index path = kNone;
        FileAt(entry, file.length, path);
        file.path = PathText(path);
        file.index = index++;
        entries.push_back(std::move(file));
    }
    return entries;
}

bool CTorrent::GetFiles(std::vector<std::int64_t>& sizes, TextList& paths) const {
    sizes.clear();
    paths.clear();
    const Index files = InInfo("files");
    if (files == kNone || tokens_.KindOf(files) != Kind::kList) {
        return false;
    }
    // Written straight into the two lists as each entry is checked, in one walk: a large
    // torrent lists a hundred thousand files, and a malformed entry is rare.
    sizes.reserve(tokens_.ElementCount(files));
    paths.reserve(sizes.capacity());
    for (Index entry = files + 1; entry < tokens_.End(files); entry = tokens_.Next(entry)) {
        std::int64_t length = 0;
        Index path = kNone;
        if (!FileAt(entry, length, path)) {
            sizes.clear();
            paths.clear();
            return false;
        }
        sizes.push_back(length);
        paths.push_back(PathText(path));
    }
    return !sizes.empty();
}

Text CTorrent::GetInfoHash() const {
    // The SHA-1 of EncodeDictionary of "info" (of the empty dictionary when there is
    // none), fed as it is encoded.
    CSHA1 sha;
    if (info_ == kNone) {
        static constexpr std::uint8_t kEmptyDictionary[] = {'d', 'e'};
        sha.Update(kEmptyDictionary, sizeof kEmptyDictionary);
    } else {
        EncodeTokenTo(tokens_, info_, [&](const std::uint8_t* data, std::size_t count) {
            // Long strings, the piece hashes above all, come straight from the file. Their
            // pages are let go behind the hash, so that they never sit in memory whole.
            while (count > kHashStep) {
                sha.Update(data, kHashStep);
                contents_.Evict(data, kHashStep);
                data += kHashStep;
                count -= kHashStep;
            }
            sha.Update(data, count);
        });
    }
    sha.Final();
    Text hex;
    sha.FormatDigest(hex);
    return hex;
}

std::optional<std::tm> CTorrent::GetCreationDate() const {
    const std::int32_t seconds = Low32(IntegerOf(tokens_, InRoot("creation date")).value_or(0));
    if (seconds < 0) {
        return std::nullopt;
    }
    return LocalCalendarTime(seconds);
}

}  // namespace miravue
