#include "app/user_language.h"

#include <string>
#include <vector>

#include "platform/user_language.h"

namespace miravue {

i18n::Language ProgramLanguage() {
    for (const std::string& name : platform::UserLanguages()) {
        if (const i18n::Language* language = i18n::LanguageFromName(name)) {
            return *language;
        }
    }
    return i18n::kEnglish;
}

}  // namespace miravue
