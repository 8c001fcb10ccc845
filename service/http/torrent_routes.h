#pragma once
// A torrent over HTTP: its status, its files by index (the one that plays, with Range; the
// next one fetched below it) and its subtitles. Only torrents the engine holds and files by
// their index are served: no request ever names a path on disk. Each route the page asks
// carries the page's token and names the page's own torrent; what it loads as media (a file,
// a subtitle) comes from a capability it was handed. Where the service has no torrent engine,
// these answer as addresses with nothing at them.

#include "http/route_handler.h"

namespace miravue::player_service {

// GET /torrent/<hash>/status: the status JSON the page polls.
void AnswerTorrentStatus(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams& params);
// GET /torrent/<hash>/prefetch/<file>: the next episode, near the end of this one.
void AnswerTorrentPrefetch(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params);
// GET /torrent/<hash>/stream/<file>: {"src": "/stream/<capability>"}, the address the page
// plays that file from.
void AnswerTorrentStreamGrant(ServiceParts& parts, const httplib::Request& request,
                              httplib::Response& response, const PathParams& params);
// GET /stream/<capability>: the file, with Range; a malformed Range is answered here too.
void AnswerTorrentStream(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams& params);
// GET /torrent/<hash>/subtitles/<file>: the file's subtitle tracks, as JSON.
void AnswerTorrentSubtitles(ServiceParts& parts, const httplib::Request& request,
                            httplib::Response& response, const PathParams& params);
// GET /torrent/<hash>/chapters/<file>: the file's chapters, as chapter_routes.h says.
void AnswerTorrentChapters(ServiceParts& parts, const httplib::Request& request,
                           httplib::Response& response, const PathParams& params);
// One subtitle file of the torrent as WebVTT (behind /subtitle/<capability>.vtt).
void SendTorrentSubtitle(ServiceParts& parts, const std::string& hash, int file,
                         httplib::Response& response);

// The engine; null, with the answer of an address that has nothing at it, when there is none.
TorrentStreamer* TorrentEngine(ServiceParts& parts, httplib::Response& response);

}  // namespace miravue::player_service
