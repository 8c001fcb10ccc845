/*
 * Writes the two plain answers routes give: a status with one line of UTF-8 text, or compact JSON
 * in which invalid UTF-8 is replaced.
 */
#include "http/text_answer.h"

namespace miravue::player_service {

void SendText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

void SendJson(httplib::Response& response, const nlohmann::json& json,
              const std::string& content_type) {
    response.set_content(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         content_type);
}

}  // namespace miravue::player_service
