#include "history/history_keeper.h"

#include "storage/whole_file.h"

namespace miravue::player_service {

namespace {

// Two hundred entries of long addresses stay far below this.
constexpr std::uintmax_t kMaxHistoryBytes = 4 << 20;
constexpr std::chrono::seconds kWriteInterval{5};

}  // namespace

HistoryKeeper::HistoryKeeper(std::filesystem::path path) : path_(std::move(path)) {
    if (path_.empty()) {
        return;
    }
    const std::vector<char> text = ReadWholeFile(path_, kMaxHistoryBytes);
    history_ = PlayHistory::FromJson(std::string_view(text.data(), text.size()));
}

void HistoryKeeper::Note(HistoryEntry entry, bool write_now) {
    if (!enabled()) {
        return;
    }
    entry.when = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::lock_guard lock(mutex_);
    if (!history_.Note(std::move(entry))) {
        return;
    }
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
    written_ = std::chrono::steady_clock::now();
    std::error_code ignored;
    std::filesystem::create_directories(path_.parent_path(), ignored);
    const std::string json = history_.ToJson();
    WriteFileAtomically(path_, std::vector<char>(json.begin(), json.end()));
}

void ForgetHistory(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace miravue::player_service
