#pragma once
// The history over HTTP: its page, where a play resumes, and the page's removals.

#include "http/route_handler.h"

namespace miravue::player_service {

// GET /history?t=<one-time address>: the page, a page of its own with a token; each entry
// plays again at a one-time /play address. Without a valid one, a page that says where the
// history opens from.
void AnswerHistoryPage(ServiceParts& parts, const httplib::Request& request,
                       httplib::Response& response, const PathParams& params);
// GET /history/open: {"url": "/history?t=..."}, the one-time address of the history page,
// for a player page to go to.
void AnswerHistoryOpen(ServiceParts& parts, const httplib::Request& request,
                       httplib::Response& response, const PathParams& params);
// GET /history/position?u=<address>&f=<file>: where a new play of it starts, as JSON ({} for
// the beginning); only for what the asking page plays.
void AnswerHistoryPosition(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params);
// POST /history/remove?u=&f= and POST /history/clear, from the history page: 204.
void AnswerHistoryRemove(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams& params);
void AnswerHistoryClear(ServiceParts& parts, const httplib::Request& request,
                        httplib::Response& response, const PathParams& params);

}  // namespace miravue::player_service
