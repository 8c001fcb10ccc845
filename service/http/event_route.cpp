/*
 * Handles a playback event. The body must be a bounded JSON object. It is noted in the history
 * when it describes a play, then logged, and answered with 204 and no body.
 */
#include "http/event_route.h"

#include <nlohmann/json.hpp>

#include "history/play_event.h"
#include "http/request_guard.h"

namespace miravue::player_service {

void AnswerEvent(ServiceParts& parts, const httplib::Request& request, httplib::Response& response,
                 const PathParams&) {
    using Json = nlohmann::json;
    Json event;
    // A body over kMaxEventBody is never parsed and leaves the event null, which the check below
    // refuses with 400 as not an object.
    if (request.body.size() <= kMaxEventBody) {
        event = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    }
    if (event.is_discarded() || !event.is_object()) {
        response.status = 400;
        response.set_content("a playback event is a JSON object of at most 16 KiB\n",
                             "text/plain; charset=utf-8");
        return;
    }
    if (const auto play = PlayFromEvent(event)) {
        parts.history.Note(play->entry, play->write_now);
    }
    // Last: whoever reads the log sees an event only once all it does is done.
    parts.log.WriteEvent(event.dump(-1, ' ', false, Json::error_handler_t::replace));
    response.status = 204;
}

}  // namespace miravue::player_service
