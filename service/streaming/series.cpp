#include "streaming/series.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "streaming/playable_files.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits without its leading zeros: "007" and "7" are the same episode number.
std::string_view DigitRun(std::string_view text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    std::string_view run = text.substr(start, at - start);
    while (run.size() > 1 && run.front() == '0') {
        run.remove_prefix(1);
    }
    return run;
}

// "sample" or "trailer" as a word of the path ("Sample/x.mkv", "x.sample.mkv", "Trailer.mp4"):
// what a release adds beside its episodes.
bool IsExtra(std::string_view path) {
    const std::string lower = AsciiLowered(path);
    for (const std::string_view word : {"sample", "trailer"}) {
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
            const size_t end = at + word.size();
            const bool ends =
                end == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end]));
            if (starts && ends) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = DigitRun(a, i);
            const std::string_view y = DigitRun(b, j);
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (x != y) {
                return x < y;
            }
            continue;
        }
        const char x = AsciiLower(a[i]);
        const char y = AsciiLower(b[j]);
        if (x != y) {
            return x < y;
        }
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) {
        return j < b.size();  // the shorter one first
    }
    return a < b;  // equal but for case or leading zeros: still one order
}

std::vector<int> EpisodesOf(const std::vector<TorrentFile>& files) {
    std::int64_t largest = 0;
    for (const TorrentFile& file : files) {
        if (PlayableKindOf(file.path) == PlayableKind::kVideo && !IsExtra(file.path)) {
            largest = std::max(largest, file.size);
        }
    }
    std::vector<const TorrentFile*> episodes;
    for (const TorrentFile& file : files) {
        // A third of the largest: a season's episodes, a double finale and a short special
        // count; a film's featurettes and samples, far smaller than the film, do not.
        if (PlayableKindOf(file.path) == PlayableKind::kVideo && !IsExtra(file.path) &&
            file.size > 0 && file.size * 3 >= largest) {
            episodes.push_back(&file);
        }
    }
    std::sort(episodes.begin(), episodes.end(), [](const TorrentFile* x, const TorrentFile* y) {
        return NaturalLess(x->path, y->path);
    });
    std::vector<int> order;
    for (const TorrentFile* episode : episodes) {
        order.push_back(episode->index);
    }
    return order;
}

std::optional<int> ChooseFileToPlay(const std::vector<TorrentFile>& files,
                                    std::optional<int> played_last) {
    if (played_last) {
        for (const TorrentFile& file : files) {
            if (file.index == *played_last && file.size > 0 &&
                PlayableKindOf(file.path) != PlayableKind::kNone) {
                return file.index;
            }
        }
    }
    if (const std::vector<int> episodes = EpisodesOf(files); episodes.size() >= 2) {
        return episodes.front();
    }
    const TorrentFile* best = nullptr;
    PlayableKind best_kind = PlayableKind::kNone;
    for (const TorrentFile& file : files) {
        const PlayableKind kind = PlayableKindOf(file.path);
        if (kind == PlayableKind::kNone || file.size <= 0) {
            continue;
        }
        // A video beats any audio file: an album's sample track is no reason to skip the film.
        const bool better_kind = best_kind != PlayableKind::kVideo && kind == PlayableKind::kVideo;
        if (best == nullptr || better_kind || (kind == best_kind && file.size > best->size)) {
            best = &file;
            best_kind = kind;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->index;
}

}  // namespace miravue::player_service
