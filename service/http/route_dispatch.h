#pragma once
// How a request reaches its route: what every request must show before its body is read (with
// the authority its route wants), the route that answers it once the body is in, and the page
// of an error answer that says nothing else.

#include <httplib.h>

#include <string>
#include <vector>

#include "http/page_store.h"
#include "http/service_parts.h"

namespace miravue::player_service {

// Handled when the request is refused; its answer then says why, and its connection closes.
httplib::Server::HandlerResponse AdmitRequest(PageStore& pages,
                                              const std::vector<std::string>& allowed_hosts,
                                              const httplib::Request& request,
                                              httplib::Response& response);

// Unhandled when no route answers the request: httplib then says 404, or 400 for a method no
// route has.
httplib::Server::HandlerResponse AnswerRequest(ServiceParts& parts, const httplib::Request& request,
                                               httplib::Response& response);

// Gives an error answer without a body of its own the service's page.
void CompleteErrorAnswer(const httplib::Request& request, httplib::Response& response);

}  // namespace miravue::player_service
