#pragma once
// The engines this build of the service plays through, set up from its options.

#include <string>

#include "http/engines.h"
#include "setup/options.h"

namespace miravue::player_service {

Engines MakeDefaultEngines(const Options& options);

}  // namespace miravue::player_service
