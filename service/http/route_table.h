#pragma once
// Every route of the service in one table: its method, its path, who may call it, and the
// handler that answers it. The table is the service's API; route_table.cpp reads as its list.

#include <optional>
#include <span>
#include <string_view>

#include "http/authority.h"
#include "http/route_handler.h"
#include "http/route_path.h"

namespace miravue::player_service {

enum class Method {
    kGet,  // HEAD too, answered as GET without the body
    kPost,
};

struct Route {
    Method method;
    std::string_view path;  // as route_path.h writes it
    Authority authority;
    RouteHandler handler;
    // The handler answers a malformed Range itself; for every other route it gets 416.
    bool answers_malformed_range = false;
};

std::span<const Route> Routes();

struct RouteMatch {
    const Route* route = nullptr;
    PathParams params;
};

// The route that answers `method` on `path` (decoded, without the query).
std::optional<RouteMatch> FindRoute(std::string_view method, std::string_view path);

// Who may call `method` on `path`: its route's authority; a page's token where no route
// answers, so that a stranger learns nothing of what is there.
Authority AuthorityOf(std::string_view method, std::string_view path);

}  // namespace miravue::player_service
