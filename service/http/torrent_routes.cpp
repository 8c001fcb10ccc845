#include "http/torrent_routes.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <regex>
#include <string>

#include "http/byte_range.h"
#include "streaming/playable_files.h"
#include "streaming/torrent_status_json.h"

namespace miravue::player_service {

namespace {

// The most one read hands to the socket: large enough for full speed from disk, small enough
// that many readers cost little memory.
constexpr std::int64_t kChunkBytes = 2 << 20;

void SendText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

void SendReadFailure(httplib::Response& response, ReadResult::Outcome outcome) {
    switch (outcome) {
        case ReadResult::Outcome::kTimedOut:
            SendText(response, 504, "The torrent's pieces did not arrive in time.");
            break;
        case ReadResult::Outcome::kNotFound:
            SendText(response, 404, "No such file in this torrent.");
            break;
        case ReadResult::Outcome::kStopped:
            SendText(response, 503, "The player service is stopping.");
            break;
        default:
            SendText(response, 502, "The torrent cannot be read.");
            break;
    }
}

void SendOpenFailure(httplib::Response& response, OpenResult::Outcome outcome) {
    switch (outcome) {
        case OpenResult::Outcome::kUnknownTorrent:
            SendText(response, 404, "This torrent is not open in the player.");
            break;
        case OpenResult::Outcome::kNoMetadata:
            SendText(response, 504, "The torrent's file list did not arrive.");
            break;
        case OpenResult::Outcome::kStopped:
            SendText(response, 503, "The player service is stopping.");
            break;
        default:
            SendText(response, 404, "No such file in this torrent.");
            break;
    }
}

// What one streaming response keeps between the provider's calls: its reader, one buffer for
// all its reads (allocated once and never zero-filled), and where in the response the bytes it
// holds begin.
struct StreamState {
    std::unique_ptr<TorrentFileReader> reader;
    std::int64_t first = 0;  // the response's first byte in the file
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    size_t held_at = 0;  // the offset in the response of the buffer's first byte
    size_t held = 0;     // how many bytes the buffer holds

    ReadResult Fill(size_t offset, std::int64_t remaining) {
        held_at = offset;
        held = 0;
        const ReadResult read =
            reader->Read(first + static_cast<std::int64_t>(offset),
                         {buffer.get(), static_cast<size_t>(std::min(kChunkBytes, remaining))});
        if (read.outcome == ReadResult::Outcome::kData) {
            held = read.length;
        }
        return read;
    }
};

void ServeStream(TorrentStreamer& streamer, const httplib::Request& request,
                 httplib::Response& response) {
    // httplib would cut the request's range out of whatever we answer, errors included, and
    // unchecked against the file's size; the range is answered here, so it must not see one.
    const_cast<httplib::Request&>(request).ranges.clear();
    int file = -1;
    const std::string index_text = request.matches[2];
    std::from_chars(index_text.data(), index_text.data() + index_text.size(), file);
    OpenResult opened = streamer.Open(request.matches[1], file, FileUse::kPlay);
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        SendOpenFailure(response, opened.outcome);
        return;
    }
    const std::int64_t size = opened.reader->size();
    const std::string type(MediaTypeOf(opened.reader->path()));
    response.set_header("Accept-Ranges", "bytes");
    const RangeRequest range = ParseRange(request.get_header_value("Range"), size);
    if (range.kind == RangeRequest::Kind::kUnsatisfiable) {
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        SendText(response, 416, "Range not satisfiable.");
        return;
    }
    if (size == 0) {
        response.status = 200;
        response.set_content("", type);
        return;
    }
    const std::int64_t first = range.kind == RangeRequest::Kind::kPart ? range.first : 0;
    const std::int64_t last = range.kind == RangeRequest::Kind::kPart ? range.last : size - 1;

    auto state = std::make_shared<StreamState>();
    state->reader = std::move(opened.reader);
    state->first = first;
    // The first bytes before any header: a stalled swarm gets a status, not a silent socket.
    const ReadResult head = state->Fill(0, last - first + 1);
    if (head.outcome != ReadResult::Outcome::kData) {
        SendReadFailure(response, head.outcome);
        return;
    }

    if (range.kind == RangeRequest::Kind::kPart) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                 std::to_string(last) + "/" + std::to_string(size));
    } else {
        response.status = 200;
    }
    response.set_header("Cache-Control", "no-store");
    // The provider holds the reader for as long as httplib holds the provider: until the
    // response is sent or the connection ends.
    response.set_content_provider(
        static_cast<size_t>(last - first + 1), type,
        [state](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset < state->held_at || offset - state->held_at >= state->held) {
                if (state->Fill(offset, static_cast<std::int64_t>(length)).outcome !=
                    ReadResult::Outcome::kData) {
                    return false;  // the connection ends; the page tells the viewer why
                }
            }
            const size_t skip = offset - state->held_at;
            return sink.write(state->buffer.get() + skip, std::min(length, state->held - skip));
        });
}

constexpr const char* kStreamPattern = R"(/stream/([0-9a-f]{40})/([0-9]{1,6}))";

}  // namespace

void CompleteRangeRefusal(TorrentStreamer& streamer, const httplib::Request& request,
                          httplib::Response& response) {
    std::smatch match;
    static const std::regex pattern(kStreamPattern);
    if (response.status != 416 || !std::regex_match(request.path, match, pattern)) {
        return;
    }
    const auto status = streamer.Status(match[1]);
    if (!status) {
        return;
    }
    const int file = std::stoi(match[2]);
    for (const TorrentFile& entry : status->files) {
        if (entry.index == file) {
            response.set_header("Content-Range", "bytes */" + std::to_string(entry.size));
            response.set_header("Accept-Ranges", "bytes");
            response.set_content("Range not satisfiable.\n", "text/plain; charset=utf-8");
        }
    }
}

void AddTorrentRoutes(httplib::Server& server, TorrentStreamer& streamer) {
    server.Get(R"(/torrent/([0-9a-f]{40})/status)",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   const auto status = streamer.Status(request.matches[1]);
                   if (!status) {
                       response.status = 404;
                       response.set_content("{\"error\":\"unknown torrent\"}", "application/json");
                       return;
                   }
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(StatusJson(*status), "application/json");
               });
    // The next episode, near the end of this one: fetched below it, so that it starts at once.
    server.Get(R"(/torrent/([0-9a-f]{40})/prefetch/([0-9]{1,6}))",
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   int file = -1;
                   const std::string index = request.matches[2];
                   std::from_chars(index.data(), index.data() + index.size(), file);
                   if (!streamer.Prefetch(request.matches[1], file)) {
                       SendText(response, 404, "No such file in this torrent.");
                       return;
                   }
                   response.status = 204;
               });
    server.Get(kStreamPattern,
               [&streamer](const httplib::Request& request, httplib::Response& response) {
                   ServeStream(streamer, request, response);
               });
}

}  // namespace miravue::player_service
