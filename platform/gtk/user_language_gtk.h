#pragma once
// The language of the backend's own texts (the hot-key notice, a tooltip, the shortcut's
// description): the first of the user's languages that a catalog speaks.

#include "common/i18n/language.h"

namespace miravue::platform::gtk {

i18n::Language DesktopLanguage();

}  // namespace miravue::platform::gtk
