#include "http/request_language.h"

#include "os/system_language.h"

namespace miravue::player_service {

// A browser that names only languages we have no catalog for reads English, whatever the
// service's own locale: the browser speaks for its user.
i18n::Language RequestLanguage(const httplib::Request& request) {
    const std::string header = request.get_header_value("Accept-Language");
    if (header.empty()) {
        return SystemLanguage();
    }
    return i18n::LanguageFromAcceptLanguage(header, i18n::kEnglish);
}

}  // namespace miravue::player_service
