#pragma once
// The language of the program's own notices: the first of the desktop's that a catalog
// speaks, else English. The spec's fixed texts (the window caption) never change with it.

#include "common/i18n/language.h"

namespace miravue {

i18n::Language ProgramLanguage();

}  // namespace miravue
