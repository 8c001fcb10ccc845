#pragma once
// The engines this build of the service plays through, set up from its options.

#include "engines.h"
#include "options.h"

namespace miravue::player_service {

Engines MakeDefaultEngines(const Options& options);

}  // namespace miravue::player_service
