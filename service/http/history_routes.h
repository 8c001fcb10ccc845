#pragma once
// The history over HTTP: its page, where a play resumes, and the page's removals.

#include <httplib.h>

#include "history/history_keeper.h"

namespace miravue::player_service {

// GET /history: the page. GET /history/position?u=<address>&f=<file>: where a new play of it
// starts, as JSON ({} for the beginning). POST /history/remove?u=&f= and POST /history/clear:
// answered with the page again (303).
void AddHistoryRoutes(httplib::Server& server, HistoryKeeper& history);

}  // namespace miravue::player_service
