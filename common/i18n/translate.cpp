#include "common/i18n/translate.h"

#include <algorithm>
#include <vector>

#include "common/i18n/catalog.h"

namespace miravue::i18n {

namespace {

// The translation's forms, or empty when the catalog has none for `msgid`.
std::string_view Forms(Language language, std::string_view msgid) {
    if (language.catalog == 0 || language.catalog >= kCatalogCount) {
        return {};
    }
    const Catalog& catalog = kCatalogs[language.catalog];
    const CatalogEntry* end = catalog.entries + catalog.entry_count;
    const CatalogEntry* found = std::lower_bound(
        catalog.entries, end, msgid,
        [](const CatalogEntry& entry, std::string_view id) { return entry.msgid < id; });
    return found != end && found->msgid == msgid ? found->forms : std::string_view();
}

// A pattern's pieces: literal text, or {n} (index >= 0).
struct Piece {
    std::string_view literal;
    int index = -1;
};

std::vector<Piece> Pieces(std::string_view pattern) {
    std::vector<Piece> pieces;
    size_t literal_start = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9' && pattern[i + 2] == '}') {
            if (i > literal_start) {
                pieces.push_back({pattern.substr(literal_start, i - literal_start), -1});
            }
            pieces.push_back({{}, pattern[i + 1] - '0'});
            literal_start = i + 3;
            i += 2;
        }
    }
    if (literal_start < pattern.size()) {
        pieces.push_back({pattern.substr(literal_start), -1});
    }
    return pieces;
}

// Whether `text` is `pieces` with some non-empty text for each {n}; the parts go to `args`.
bool Match(const std::vector<Piece>& pieces, size_t at, std::string_view text,
           std::vector<std::string_view>& args) {
    if (at == pieces.size()) {
        return text.empty();
    }
    const Piece& piece = pieces[at];
    if (piece.index < 0) {
        return text.starts_with(piece.literal) &&
               Match(pieces, at + 1, text.substr(piece.literal.size()), args);
    }
    for (size_t end = 1; end <= text.size(); ++end) {
        if (at + 1 < pieces.size() && pieces[at + 1].index < 0 &&
            !text.substr(end).starts_with(pieces[at + 1].literal)) {
            continue;
        }
        args[static_cast<size_t>(piece.index)] = text.substr(0, end);
        if (Match(pieces, at + 1, text.substr(end), args)) {
            return true;
        }
    }
    return false;
}

struct Pattern {
    std::vector<Piece> english;
    std::string_view translated;
    size_t fixed = 0;  // how many characters of the English are not {n}
};

// The catalog's patterns with parts; made once per catalog.
const std::vector<Pattern>& Patterns(Language language) {
    static const std::vector<std::vector<Pattern>> all = [] {
        std::vector<std::vector<Pattern>> catalogs(kCatalogCount);
        for (size_t c = 1; c < kCatalogCount; ++c) {
            for (size_t e = 0; e < kCatalogs[c].entry_count; ++e) {
                const CatalogEntry& entry = kCatalogs[c].entries[e];
                Pattern pattern{Pieces(entry.msgid), entry.forms.substr(0, entry.forms.find('\0')),
                                0};
                for (const Piece& piece : pattern.english) {
                    pattern.fixed += piece.literal.size();
                }
                // A pattern of few fixed words ("{0}.") would claim any sentence.
                if (pattern.english.size() > 1 && pattern.fixed >= 5) {
                    catalogs[c].push_back(std::move(pattern));
                }
            }
        }
        return catalogs;
    }();
    return all[language.catalog];
}

// A message is a sentence or two; a longer text carries what someone else wrote (a server's
// answer, a file name), and matching patterns against it would cost more than it could give.
constexpr size_t kMaxTranslatedText = 2048;

std::string TranslateText(Language language, std::string_view english, int depth) {
    if (language.catalog == 0 || language.catalog >= kCatalogCount || english.empty() ||
        english.size() > kMaxTranslatedText) {
        return std::string(english);
    }
    if (!Forms(language, english).empty()) {
        return std::string(Tr(language, english));
    }
    const Pattern* best = nullptr;
    std::vector<std::string_view> best_args;
    for (const Pattern& pattern : Patterns(language)) {
        std::vector<std::string_view> args(10);
        if ((!best || pattern.fixed > best->fixed) && Match(pattern.english, 0, english, args)) {
            best = &pattern;
            best_args = std::move(args);
        }
    }
    if (!best) {
        return std::string(english);
    }
    std::vector<std::string> parts;
    for (const std::string_view arg : best_args) {
        parts.push_back(depth > 0 ? TranslateText(language, arg, depth - 1) : std::string(arg));
    }
    return Fill(best->translated, {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5],
                                   parts[6], parts[7], parts[8], parts[9]});
}

}  // namespace

std::string TranslateText(Language language, std::string_view english) {
    return TranslateText(language, english, 2);
}

std::string_view Tr(Language language, std::string_view msgid) {
    const std::string_view forms = Forms(language, msgid);
    return forms.empty() ? msgid : forms.substr(0, forms.find('\0'));
}

std::string_view TrN(Language language, std::string_view singular, std::string_view plural,
                     long long count) {
    const std::string_view forms = Forms(language, singular);
    if (forms.empty()) {
        return count == 1 ? singular : plural;
    }
    const Catalog& catalog = kCatalogs[language.catalog];
    int form = catalog.plural ? catalog.plural(count) : 0;
    std::string_view rest = forms;
    for (; form > 0 && rest.find('\0') != std::string_view::npos; --form) {
        rest.remove_prefix(rest.find('\0') + 1);
    }
    return rest.substr(0, rest.find('\0'));
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    text.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t close = pattern.find('}', i);
        if (pattern[i] == '{' && close != std::string_view::npos && close > i + 1 &&
            close - i <= 3) {
            size_t index = 0;
            bool digits = true;
            for (size_t j = i + 1; j < close; ++j) {
                digits = digits && pattern[j] >= '0' && pattern[j] <= '9';
                index = index * 10 + static_cast<size_t>(pattern[j] - '0');
            }
            if (digits && index < args.size()) {
                text += *(args.begin() + index);
                i = close;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

}  // namespace miravue::i18n
