#pragma once
// One reader of one file of a torrent, as one HTTP response holds it: its reads tell the
// engine where it reads, and its end lets its window go.

#include <cstdint>
#include <span>
#include <string>

#include "streaming/libtorrent_torrent.h"
#include "streaming/torrent_streamer.h"

namespace miravue::player_service::engine {

// What a file reader asks of the engine that opened it. The engine knows its readers only
// through this, so that the two do not include each other.
class FileReadEngine {
  public:
    virtual void MoveReader(const std::string& info_hash, int file_index, std::uint64_t reader,
                            std::int64_t offset) = 0;
    virtual void EndReader(const std::string& info_hash, std::uint64_t reader) = 0;
    // The first bytes of a file that plays, as a read brought them: they say where its index is.
    virtual void NoteFileHead(const std::string& info_hash, int file_index,
                              std::span<const char> head) = 0;
    virtual ReadResult Read(const std::string& info_hash, const FileRead& read) = 0;

  protected:
    ~FileReadEngine() = default;
};

class LibtorrentFileReader final : public TorrentFileReader {
  public:
    LibtorrentFileReader(FileReadEngine& engine, std::string hash, FileUse use, std::uint64_t id,
                         TorrentFile entry);
    ~LibtorrentFileReader() override;
    LibtorrentFileReader(const LibtorrentFileReader&) = delete;
    LibtorrentFileReader& operator=(const LibtorrentFileReader&) = delete;

    std::int64_t size() const override { return entry_.size; }
    const std::string& path() const override { return entry_.path; }
    ReadResult Read(std::int64_t offset, std::span<char> into) override;

  private:
    FileReadEngine& engine_;
    std::string hash_;
    FileUse use_;
    std::uint64_t id_;
    TorrentFile entry_;
};

}  // namespace miravue::player_service::engine
