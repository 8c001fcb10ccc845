#include "http/history_routes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "pages/history_page.h"
#include "text/percent_decode.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

struct Key {
    std::string address;
    int file = -1;
};

// The page asks with the address it holds, in UTF-8.
Key KeyOf(const httplib::Request& request) {
    Key key;
    key.address = PercentDecode(QueryParameter(request.target, "u"));
    if (const auto file = ParseWholeNumber(QueryParameter(request.target, "f"), 0, 1 << 20)) {
        key.file = static_cast<int>(*file);
    }
    return key;
}

void BackToThePage(httplib::Response& response) {
    response.status = 303;
    response.set_header("Location", "/history");
}

}  // namespace

void AddHistoryRoutes(httplib::Server& server, HistoryKeeper& history) {
    server.Get("/history", [&history](const httplib::Request&, httplib::Response& response) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        response.set_content(RenderHistoryPage(history.Entries(), now, history.enabled()),
                             "text/html; charset=utf-8");
    });
    server.Get("/history/position",
               [&history](const httplib::Request& request, httplib::Response& response) {
                   const Key key = KeyOf(request);
                   nlohmann::json answer = nlohmann::json::object();
                   if (const auto entry = history.Find(key.address, key.file)) {
                       if (const auto position = ResumePosition(*entry)) {
                           answer["position"] = *position;
                           answer["duration"] = entry->duration;
                       }
                   }
                   response.set_content(answer.dump(), "application/json");
               });
    server.Post("/history/remove",
                [&history](const httplib::Request& request, httplib::Response& response) {
                    const Key key = KeyOf(request);
                    history.Remove(key.address, key.file);
                    BackToThePage(response);
                });
    server.Post("/history/clear", [&history](const httplib::Request&, httplib::Response& response) {
        history.Clear();
        BackToThePage(response);
    });
}

}  // namespace miravue::player_service
