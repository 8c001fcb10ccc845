#pragma once
// What the program and its player page ask of an address: the page itself (/play), what the
// address plays (/resolve) and whether its media server answers (/probe).

#include "http/route_handler.h"

namespace miravue::player_service {

// GET /play?k=<secret>&u=<address>, or /play?t=<one-time address>: the player page, made a
// page of its own with a token. Only the login's secret, or a one-time address the service
// handed out, makes it play anything.
void AnswerPlay(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                const PathParams& params);
// GET /resolve: the media behind the asking page's address, as JSON.
void AnswerResolve(ServiceParts& parts, const httplib::Request& request,
                   httplib::Response& response, const PathParams& params);
// GET /probe?url=<address>: whether the media server answers, and with what type, as JSON;
// only for the page's own address or one its resolution produced.
void AnswerProbe(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                 const PathParams& params);

}  // namespace miravue::player_service
