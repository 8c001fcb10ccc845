/*
 * Keeps the play history in memory behind one mutex and mirrors it to a file. The constructor
 * reads the file once; a file that cannot be taken as a history is moved aside under a
 * time-stamped name. If no free name is found, writing is switched off so the file is never
 * replaced. Every change goes through PlayHistory, and WriteLocked, called with the mutex held,
 * writes the whole history to the file. Position reports are throttled to one write per interval,
 * while pauses, ends, removals and clears write at once.
 */
#include "history/history_keeper.h"

#include <cstdio>
#include <utility>

#include "common/i18n/translate.h"
#include "os/private_file.h"
#include "storage/whole_file.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// Two hundred entries of long addresses stay far below this.
constexpr std::uintmax_t kMaxHistoryBytes = 4 << 20;
// Measured from the last write attempt, including one that was skipped.
constexpr std::chrono::seconds kWriteInterval{5};
// More files broken within one second than this is no accident worth keeping each of.
constexpr int kMaxSameSecond = 99;

// "20261214T111530Z": UTC, so that the names sort by time wherever the user is.
std::string UtcStamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // The day is floored first, and the rest of the time within it gives hours, minutes and
    // seconds, in the clock's UTC.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    // The sixteen characters and the terminating NUL fit in 24.
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The history in the file: an empty one when there is no file yet (a first start), nullopt
// when the file is there but is no history of ours.
std::optional<PlayHistory> ReadHistory(const std::filesystem::path& path) {
    std::error_code error;
    // An error from status yields a status that does not exist, so a path that cannot be examined
    // is also read as a first start.
    if (!std::filesystem::exists(std::filesystem::status(path, error))) {
        return PlayHistory();
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The size is checked before reading, so an oversized file is never loaded and counts as not
    // ours.
    if (error || size > kMaxHistoryBytes) {
        return std::nullopt;
    }
    const std::vector<char> text = ReadWholeFile(path, kMaxHistoryBytes);
    // A read that returns a different count from the size reported is also taken as unreadable,
    // whether the file changed or failed to read.
    if (text.size() != size) {
        return std::nullopt;
    }
    // Parse gives nullopt for text that is no history, and that sends the file aside.
    return PlayHistory::Parse(std::string_view(text.data(), text.size()));
}

}  // namespace

HistoryKeeper::HistoryKeeper(std::filesystem::path path) : path_(std::move(path)) {
    // With no path, no file is read, and Note ignores every entry because enabled() is false.
    if (path_.empty()) {
        return;
    }
    if (std::optional<PlayHistory> read = ReadHistory(path_)) {
        history_ = std::move(*read);
    } else {
        // This runs before the object is shared, so it takes no lock.
        MoveAside();
    }
}

void HistoryKeeper::MoveAside() {
    const std::string stem =
        path_.string() + ".broken-" + UtcStamp(std::chrono::system_clock::now());
    // Tries the bare stamp first, then "-02" through "-99", so a second broken file within one
    // second gets the stem with "-02".
    for (int same_second = 1; same_second <= kMaxSameSecond; ++same_second) {
        char suffix[8] = "";
        if (same_second > 1) {
            std::snprintf(suffix, sizeof suffix, "-%02d", same_second);
        }
        const std::filesystem::path aside = stem + suffix;
        // Judged only by MoveWithoutReplacing's result: on false, the next suffix is tried.
        if (MoveWithoutReplacing(path_, aside)) {
            notice_ = Fill(N_("The history file could not be read. It was kept as {0} and a new "
                              "history started."),
                           {aside.string()});
            return;
        }
    }
    // Nothing is written over it: plays are remembered again once it is moved or removed.
    writable_ = false;
    notice_ = Fill(N_("The history file {0} could not be read and could not be kept aside, so "
                      "plays are not remembered until it is moved or removed."),
                   {path_.string()});
}

std::string HistoryKeeper::TakeNotice() {
    std::lock_guard lock(mutex_);
    // Reading the notice also clears it, so each one is shown once.
    return std::exchange(notice_, std::string());
}

void HistoryKeeper::Note(HistoryEntry entry, bool write_now) {
    // Checked before the lock, since path_ is const and enabled() never changes.
    if (!enabled()) {
        return;
    }
    // Seconds since the Unix epoch, overwriting whatever the caller set.
    entry.when = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::lock_guard lock(mutex_);
    // An entry that PlayHistory rejects changes nothing, so nothing is written.
    if (!history_.Note(std::move(entry))) {
        return;
    }
    // A pause or end writes at once. Any other report writes only once five seconds have passed
    // since the last write, so at most five seconds of positions are lost.
    if (write_now || std::chrono::steady_clock::now() - written_ >= kWriteInterval) {
        WriteLocked();
    }
}

std::optional<HistoryEntry> HistoryKeeper::Find(std::string_view address, int file) const {
    std::lock_guard lock(mutex_);
    return history_.Find(address, file);
}

std::vector<HistoryEntry> HistoryKeeper::Entries() const {
    std::lock_guard lock(mutex_);
    return history_.entries();
}

void HistoryKeeper::Remove(std::string_view address, int file) {
    std::lock_guard lock(mutex_);
    // Writes only when an entry was actually removed.
    if (history_.Remove(address, file)) {
        WriteLocked();
    }
}

void HistoryKeeper::Clear() {
    std::lock_guard lock(mutex_);
    history_.Clear();
    if (enabled()) {
        WriteLocked();
    }
}

void HistoryKeeper::WriteLocked() {
    // Stamped before the checks, so a skipped or failed write still restarts the interval.
    written_ = std::chrono::steady_clock::now();
    std::string ignored;
    // After MoveAside fails, writable_ is false and nothing reaches the file, though the history
    // in memory still changes.
    if (!writable_ || !MakePrivateFolders(path_.parent_path(), ignored)) {
        return;
    }
    const std::string json = history_.ToJson();
    // The result is not checked: a failed write leaves the old file in place, and the next change
    // writes again.
    WriteFileAtomically(path_, std::vector<char>(json.begin(), json.end()));
}

void ForgetHistory(const std::filesystem::path& path) {
    std::error_code ignored;
    // An absent file is not treated as an error.
    std::filesystem::remove(path, ignored);
}

}  // namespace miravue::player_service
