#pragma once
// The plain answers routes give: a line of text with its status, or JSON.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace miravue::player_service {

// `text` and a line break, as text/plain in UTF-8.
void SendText(httplib::Response& response, int status, const std::string& text);

// Invalid UTF-8 in a string is replaced, never a reason to fail the answer.
void SendJson(httplib::Response& response, const nlohmann::json& json,
              const std::string& content_type = "application/json; charset=utf-8");

}  // namespace miravue::player_service
