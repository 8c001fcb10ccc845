#include "platform/gtk/user_language_gtk.h"

#include <glib.h>

#include "platform/user_language.h"

namespace miravue::platform {

std::vector<std::string> UserLanguages() {
    // GLib reads the variables as gettext does, LANGUAGE's list included.
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
        names.emplace_back(*name);
    }
    return names;
}

namespace gtk {

i18n::Language DesktopLanguage() {
    for (const std::string& name : UserLanguages()) {
        if (const i18n::Language* language = i18n::LanguageFromName(name)) {
            return *language;
        }
    }
    return i18n::kEnglish;
}

}  // namespace gtk
}  // namespace miravue::platform
