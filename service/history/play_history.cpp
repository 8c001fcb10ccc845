/*
 * Holds the play history as a list, newest first, and converts it to and from the file's JSON.
 * Note is the gate for entries: it checks the address, file and times, and keeps an old title and
 * choices when a new report lacks them. It also moves the entry to the front and trims the list.
 * Parse runs each stored item through Note as well, so the file is held to the same rules as live
 * reports. ResumePosition decides from an entry whether a play resumes.
 */
#include "history/play_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "text/utf8.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

// A film is "finished" in its credits: the last twentieth of it.
constexpr double kFinishedFraction = 0.95;
// A play stopped in its first seconds was only looked at.
constexpr double kMinResumeSeconds = 5;
// Ten days of films: no position is longer.
constexpr double kMaxSeconds = 864000;

// 864000 seconds is ten days. NaN, infinities and negative values fail.
bool Sensible(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= kMaxSeconds;
}

bool SameEntry(const HistoryEntry& entry, std::string_view address, int file) {
    return entry.address == address && entry.file == file;
}

}  // namespace

bool PlayHistory::Note(HistoryEntry entry) {
    // An address that is empty, over kMaxAddress or not UTF-8 refuses the entry, as do a file
    // below -1 and a position or duration out of range. A bad title only clears the title.
    if (entry.address.empty() || entry.address.size() > kMaxAddress || entry.file < -1 ||
        !Sensible(entry.position) || !Sensible(entry.duration) || !IsValidUtf8(entry.address)) {
        return false;
    }
    if (entry.title.size() > kMaxTitle || !IsValidUtf8(entry.title)) {
        entry.title.clear();
    }
    const auto old = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) {
        return SameEntry(e, entry.address, entry.file);
    });
    // For the same address and file, the new report replaces the old one but takes over its title
    // and choices when it has none.
    if (old != entries_.end()) {
        if (entry.title.empty()) {
            entry.title = old->title;  // known once, kept
        }
        if (entry.choices.empty()) {
            entry.choices = old->choices;
        }
        entries_.erase(old);
    }
    // The newest goes first, so noting B in A, B, C gives B, A, C. Past kMaxEntries, the oldest
    // entries at the end are cut.
    entries_.insert(entries_.begin(), std::move(entry));
    if (entries_.size() > kMaxEntries) {
        entries_.resize(kMaxEntries);
    }
    return true;
}

std::optional<HistoryEntry> PlayHistory::Find(std::string_view address, int file) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) {
        return SameEntry(e, address, file);
    });
    return found == entries_.end() ? std::nullopt : std::optional<HistoryEntry>(*found);
}

bool PlayHistory::Remove(std::string_view address, int file) {
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const HistoryEntry& e) { return SameEntry(e, address, file); });
    // True only when something was erased, which tells the caller to write.
    return entries_.size() != before;
}

std::string PlayHistory::ToJson() const {
    Json list = Json::array();
    for (const HistoryEntry& entry : entries_) {
        Json item = {{"address", entry.address},   {"file", entry.file},
                     {"title", entry.title},       {"position", entry.position},
                     {"duration", entry.duration}, {"when", entry.when}};
        // Files of the history before choices were kept have none: both read alike.
        if (!entry.choices.empty()) {
            item["choices"] = ChoicesToJson(entry.choices);
        }
        list.push_back(std::move(item));
    }
    // dump(1) indents with one space.
    return Json{{"version", 1}, {"plays", list}}.dump(1);
}

PlayHistory PlayHistory::FromJson(std::string_view json) {
    // Anything that Parse rejects becomes an empty history.
    return Parse(json).value_or(PlayHistory());
}

std::optional<PlayHistory> PlayHistory::Parse(std::string_view json) {
    PlayHistory history;
    // Without exceptions, a parse error gives a discarded value, which is not an object and so
    // yields nullopt.
    const Json root = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object() || !root.contains("plays") || !root["plays"].is_array()) {
        return std::nullopt;
    }
    for (const Json& item : root["plays"]) {
        // A broken item is skipped; only a broken top level rejects the file.
        if (!item.is_object() || !item.contains("address") || !item["address"].is_string()) {
            continue;
        }
        HistoryEntry entry;
        entry.address = item["address"].get<std::string>();
        const auto number = [&](const char* name) {
            return item.contains(name) && item[name].is_number() ? item[name].get<double>() : 0.0;
        };
        const double file = number("file");
        // A missing file reads as 0. One outside -1 to 1048576 becomes -2, which Note refuses. A
        // fraction is cut toward zero, so 2.7 reads as 2.
        entry.file = file >= -1 && file <= 1 << 20 ? static_cast<int>(file) : -2;
        if (item.contains("title") && item["title"].is_string()) {
            entry.title = item["title"].get<std::string>();
        }
        entry.position = number("position");
        entry.duration = number("duration");
        const double when = number("when");
        // A time outside 0 to 1e11 seconds reads as 0.
        entry.when = when > 0 && when < 1e11 ? static_cast<std::int64_t>(when) : 0;
        if (item.contains("choices")) {
            entry.choices = ChoicesFromJson(item["choices"]);
        }
        // Appended in the file's order, which is newest first already.
        PlayHistory one;
        // Note on a one-entry history applies its checks and title cleanup. An entry already
        // taken, the newer one, wins over a later duplicate, and no entries are taken past
        // kMaxEntries.
        if (one.Note(std::move(entry)) &&
            !history.Find(one.entries_[0].address, one.entries_[0].file) &&
            history.entries_.size() < kMaxEntries) {
            history.entries_.push_back(std::move(one.entries_[0]));
        }
    }
    return history;
}

std::optional<double> ResumePosition(const HistoryEntry& entry) {
    // A play under five seconds in is not resumed.
    if (entry.position < kMinResumeSeconds) {
        return std::nullopt;
    }
    // With a known duration, the last five percent counts as finished: at 6000 s, a position of
    // 5700 starts over and 5699 resumes. With duration 0, any position of 5 s or more resumes.
    if (entry.duration > 0 && entry.position >= entry.duration * kFinishedFraction) {
        return std::nullopt;
    }
    return entry.position;
}

}  // namespace miravue::player_service
