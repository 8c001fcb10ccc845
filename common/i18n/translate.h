#pragma once
// Texts a viewer reads, in their language. The English text is the key (gettext's msgid), so
// that a text missing from a catalog still reads as English and po/miravue.pot is made from
// the code by xgettext: its keywords are Tr:2, TrN:2,3 and N_.

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/i18n/language.h"

namespace miravue::i18n {

// Marks a text for the catalog where it is written, for a Tr() where the language is known.
constexpr const char* N_(const char* msgid) {
    return msgid;
}

std::string_view Tr(Language language, std::string_view msgid);

// The form of `singular`/`plural` that `count` takes in `language`.
std::string_view TrN(Language language, std::string_view singular, std::string_view plural,
                     long long count);

// `pattern` with {0}, {1}… replaced by the arguments: a translation may put them in another
// order. A brace that names no argument stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// A text made in English, with Fill() of a marked pattern where it has parts, in `language`:
// what the service says deep down (a torrent's trouble, a resolver's failure), where no
// viewer's language is known yet, is translated once the answer goes to a page. The pattern
// whose fixed words match most of the text wins, and its parts are translated the same way
// (two levels down, no deeper). A text no catalog entry matches stays as it is.
std::string TranslateText(Language language, std::string_view english);

}  // namespace miravue::i18n
