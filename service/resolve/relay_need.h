#pragma once
// Whether media must come through the service's relay: a <video> sends no headers of a
// page's choosing, so media whose server wants some cannot be fetched by the page itself.

#include "resolve/page_resolver.h"

namespace miravue::player_service {

// True when `headers` hold more than what any browser sends anyway (a Referer, a Cookie, ...).
bool NeedsRelay(const HeaderPairs& headers);

}  // namespace miravue::player_service
