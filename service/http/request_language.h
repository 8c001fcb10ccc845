#pragma once
// The language a request's answer is in: its Accept-Language (a browser sends the desktop's),
// else the desktop the service runs in.

#include <httplib.h>

#include "common/i18n/language.h"

namespace miravue::player_service {

i18n::Language RequestLanguage(const httplib::Request& request);

}  // namespace miravue::player_service
