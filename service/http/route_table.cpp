/*
 * Holds the service's routes in one constant table. It answers two questions from it: which route
 * serves a method and path, and who may call that path. FindRoute walks the table in order and
 * returns the first route whose method answers the request's and whose pattern matches the path.
 * It returns that route with the placeholders' values. AuthorityOf reuses FindRoute, so the
 * admission check and the dispatch later agree on the route. Routes exposes the table as a span.
 */
#include "http/route_table.h"

#include <array>

#include "http/asset_route.h"
#include "http/chapter_routes.h"
#include "http/event_route.h"
#include "http/history_routes.h"
#include "http/key_route.h"
#include "http/linked_subtitle_routes.h"
#include "http/play_routes.h"
#include "http/relay_route.h"
#include "http/subtitle_route.h"
#include "http/torrent_routes.h"

namespace miravue::player_service {

namespace {

constexpr Method kGet = Method::kGet;
constexpr Method kPost = Method::kPost;
constexpr Authority kAnyone = Authority::kAnyone;
constexpr Authority kPlayPage = Authority::kPlayPage;
constexpr Authority kPageToken = Authority::kPageToken;
constexpr Authority kMedia = Authority::kMediaCapability;

// clang-format off
constexpr std::array kRoutes = {
    // method path                                        who may call answered by
    // The program
    Route{kGet,  "/key",                                  kAnyone,     AnswerKey},
    Route{kGet,  "/play",                                 kPlayPage,   AnswerPlay},
    // The player page: its assets, and what it asks of the address it plays
    Route{kGet,  "/page/{name}",                          kAnyone,     AnswerPageAsset},
    Route{kGet,  "/resolve",                              kPageToken,  AnswerResolve},
    Route{kGet,  "/probe",                                kPageToken,  AnswerProbe},
    Route{kGet,  "/subtitles",                            kPageToken,  AnswerLinkedSubtitles},
    Route{kGet,  "/chapters",                             kPageToken,  AnswerLinkedChapters},
    Route{kPost, "/event",                                kPageToken,  AnswerEvent},
    // What the page loads as media, each at an address handed to it for that one resource
    Route{kGet,  "/relay/{token}",                        kMedia,      AnswerRelay},
    Route{kGet,  "/relay/{token}/{number}",               kMedia,      AnswerRelay},
    Route{kGet,  "/stream/{token}",                       kMedia,      AnswerTorrentStream,
          /*answers_malformed_range=*/true},
    Route{kGet,  "/subtitle/{token}.vtt",                 kMedia,      AnswerSubtitle},
    // What was played
    Route{kGet,  "/history",                              kPlayPage,   AnswerHistoryPage},
    Route{kGet,  "/history/open",                         kPageToken,  AnswerHistoryOpen},
    Route{kGet,  "/history/position",                     kPageToken,  AnswerHistoryPosition},
    Route{kPost, "/history/remove",                       kPageToken,  AnswerHistoryRemove},
    Route{kPost, "/history/clear",                        kPageToken,  AnswerHistoryClear},
    // A torrent: its status, its files and their subtitles
    Route{kGet,  "/torrent/{hash}/status",                kPageToken,  AnswerTorrentStatus},
    Route{kGet,  "/torrent/{hash}/prefetch/{index}",      kPageToken,  AnswerTorrentPrefetch},
    Route{kGet,  "/torrent/{hash}/stream/{index}",        kPageToken,  AnswerTorrentStreamGrant},
    Route{kGet,  "/torrent/{hash}/subtitles/{index}",     kPageToken,  AnswerTorrentSubtitles},
    Route{kGet,  "/torrent/{hash}/chapters/{index}",      kPageToken,  AnswerTorrentChapters},
};
// clang-format on

bool Answers(Method method, std::string_view asked) {
    // A GET route answers GET and HEAD. A POST route answers only POST. Any other method matches
    // no route.
    return method == kGet ? asked == "GET" || asked == "HEAD" : asked == "POST";
}

}  // namespace

std::span<const Route> Routes() {
    // The span views the constexpr array itself, which lives as long as the program.
    return kRoutes;
}

// The first match in table order wins. "/relay/ab/3" fails "/relay/{token}" on segment count and
// matches "/relay/{token}/{number}", whose params are then "ab" and "3".
std::optional<RouteMatch> FindRoute(std::string_view method, std::string_view path) {
    RouteMatch match;
    for (const Route& route : kRoutes) {
        if (Answers(route.method, method) && MatchRoutePath(route.path, path, match.params)) {
            match.route = &route;
            return match;
        }
    }
    return std::nullopt;
}

Authority AuthorityOf(std::string_view method, std::string_view path) {
    const std::optional<RouteMatch> match = FindRoute(method, path);
    // No route gives kPageToken, so an unknown path asks as much as the page routes do.
    return match ? match->route->authority : kPageToken;
}

}  // namespace miravue::player_service
