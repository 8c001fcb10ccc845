#pragma once
// The service's one history: kept in memory for the pages, written to its file now and then
// (at once on a pause, an end, a removal), read back at the next start.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/play_history.h"

namespace miravue::player_service {

class HistoryKeeper {
  public:
    // `path` empty: nothing is remembered (--no-history). A file there that is no history
    // (damaged, too large, another program's) is kept aside, beside it under a name of the
    // time, and a new history starts: it is never written over.
    explicit HistoryKeeper(std::filesystem::path path);

    bool enabled() const { return !path_.empty(); }
    // `when` is set here. A position report writes the file only every few seconds: a killed
    // service loses at most those.
    void Note(HistoryEntry entry, bool write_now);
    std::optional<HistoryEntry> Find(std::string_view address, int file) const;
    std::vector<HistoryEntry> Entries() const;
    void Remove(std::string_view address, int file);
    void Clear();
    // What the history page says once of the file kept aside; empty after that, and when
    // nothing was.
    std::string TakeNotice();

  private:
    void MoveAside();
    void WriteLocked();

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    PlayHistory history_;
    std::chrono::steady_clock::time_point written_;
    bool writable_ = true;
    std::string notice_;
};

// Turning the history off also forgets what it held.
void ForgetHistory(const std::filesystem::path& path);

}  // namespace miravue::player_service
