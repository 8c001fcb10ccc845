/*
 * Forwards each read of one torrent file to the engine under this reader's id, first telling it
 * where the reader now is so deadlines follow it; destruction ends the reader.
 */
#include "streaming/libtorrent_file_reader.h"

namespace miravue::player_service::engine {

LibtorrentFileReader::LibtorrentFileReader(FileReadEngine& engine, std::string hash, FileUse use,
                                           std::uint64_t id, TorrentFile entry)
    : engine_(engine), hash_(std::move(hash)), use_(use), id_(id), entry_(std::move(entry)) {}

LibtorrentFileReader::~LibtorrentFileReader() {
    engine_.EndReader(hash_, id_);
}

ReadResult LibtorrentFileReader::Read(std::int64_t offset, std::span<char> into) {
    engine_.MoveReader(hash_, entry_.index, id_, offset);
    ReadResult result = engine_.Read(hash_, FileRead{entry_.index, use_, offset, into});
    // Only a playing file's first bytes are passed on, so the engine can look for the container's
    // index.
    if (use_ == FileUse::kPlay && offset == 0 && result.outcome == ReadResult::Outcome::kData) {
        engine_.NoteFileHead(hash_, entry_.index, into.first(result.length));
    }
    return result;
}

}  // namespace miravue::player_service::engine
