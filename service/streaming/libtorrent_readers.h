#pragma once
// A torrent's readers and what they make the engine fetch first: each reader's window of
// pieces in play order, the index of the file that plays right behind its first bytes, and the
// pieces a read waits for the engine to hand over.

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "streaming/libtorrent_basics.h"
#include "streaming/read_ahead.h"

namespace miravue::player_service::engine {

struct Reader {
    int file = 0;
    std::int64_t offset = 0;
    std::int64_t started_at = -1;  // where in the file it began: its window grows from there
    int first_piece = -1;
    Clock::time_point moved;
};

class TorrentReaders {
  public:
    // Where reader `id` reads now, in `piece`; true when it moved to another piece, which
    // changes the deadlines.
    bool Move(std::uint64_t id, int file, std::int64_t offset, int piece);
    // False when there was no such reader.
    bool End(std::uint64_t id);
    bool empty() const { return readers_.empty(); }
    // The reader of `file` that moved last, or null.
    const Reader* NewestOf(int file) const;

    // The container's index of `file`, when it lies past the file's first bytes (a `moov` at
    // the end, Matroska's Cues): wanted right after them.
    bool HeadSeen(int file) const { return index_file_ == file; }
    void SetIndex(int file, std::optional<ReaderWindow> window);
    void ForgetIndex() { SetIndex(-1, std::nullopt); }
    std::optional<ReaderWindow> IndexOf(int file) const;

    // Gives the engine the deadlines the readers' windows call for, and takes back those no
    // longer wanted (but not those a read waits on).
    void PlaceDeadlines(lt::torrent_handle& handle, const lt::torrent_info& info,
                        std::optional<int> chosen_file);
    // A read waits for the engine to hand `piece` over: at once when it has it.
    void WaitForHandOver(lt::torrent_handle& handle, int piece);
    bool AwaitsHandOver(int piece) const { return alert_wanted_.count(piece) != 0; }
    void HandedOver(int piece) { alert_wanted_.erase(piece); }

  private:
    std::map<std::uint64_t, Reader> readers_;
    std::set<int> deadlines_;     // pieces we gave a deadline to
    std::set<int> alert_wanted_;  // pieces a read waits for the engine to hand over
    int index_file_ = -1;         // the file whose first bytes were looked at
    std::optional<ReaderWindow> index_window_;
};

}  // namespace miravue::player_service::engine
