#pragma once
// What the viewer played, newest first, and where each stopped: the history page's list and
// where a play of the same thing again resumes. A value: the service keeps one and writes it out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/play_choices.h"

namespace miravue::player_service {

struct HistoryEntry {
    std::string address;    // what plays it again: the copied address, or a torrent's magnet link
    int file = -1;          // the torrent's file that played; -1 for an address
    std::string title;      // what the page knew it as; may be empty
    double position = 0;    // seconds
    double duration = 0;    // seconds; 0 while unknown
    std::int64_t when = 0;  // Unix time of the last report
    PlayChoices choices;    // what the viewer chose for it
};

class PlayHistory {
  public:
    static constexpr std::size_t kMaxEntries = 200;
    // Longer addresses play, but are not remembered: the file stays small.
    static constexpr std::size_t kMaxAddress = 8192;
    static constexpr std::size_t kMaxTitle = 300;

    // Newest first.
    const std::vector<HistoryEntry>& entries() const { return entries_; }

    // The entry of the same address and file goes to the front with the new figures, or a new
    // one comes in (the oldest beyond kMaxEntries goes); false when `entry` is no play. A report
    // that names no choices keeps those made before.
    bool Note(HistoryEntry entry);
    std::optional<HistoryEntry> Find(std::string_view address, int file) const;
    bool Remove(std::string_view address, int file);
    void Clear() { entries_.clear(); }

    std::string ToJson() const;
    // Whatever of `json` is a well-formed entry; nothing of a file that is not ours.
    static PlayHistory FromJson(std::string_view json);
    // The same, but nullopt for text that is no history at all (not JSON, not an object with
    // a list of plays), which its keeper then keeps aside rather than overwrites.
    static std::optional<PlayHistory> Parse(std::string_view json);

  private:
    std::vector<HistoryEntry> entries_;
};

// Where a new play of `entry` starts: where it stopped, unless that was in its first seconds or
// its last 5% (it was finished: it starts over); nullopt to start at the beginning.
std::optional<double> ResumePosition(const HistoryEntry& entry);

}  // namespace miravue::player_service
