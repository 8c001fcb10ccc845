#pragma once
// The engines the service plays through. Each is optional: a build or a machine without one
// still serves the page, which then says what it cannot do.

#include <memory>

#include "page_resolver.h"

namespace miravue::player_service {

struct Engines {
    std::unique_ptr<PageResolver> page_resolver;  // web page links to their media
};

}  // namespace miravue::player_service
