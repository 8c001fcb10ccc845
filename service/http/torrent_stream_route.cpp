#include <algorithm>
#include <memory>
#include <string>

#include "http/byte_range.h"
#include "http/page_request.h"
#include "http/range_header.h"
#include "http/text_answer.h"
#include "http/torrent_routes.h"
#include "streaming/playable_files.h"

namespace miravue::player_service {

namespace {

// The most one read hands to the socket: large enough for full speed from disk, small enough
// that many readers cost little memory.
constexpr std::int64_t kChunkBytes = 2 << 20;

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

void RefuseRange(httplib::Response& response, std::int64_t size) {
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    SendText(response, 416, "Range not satisfiable.");
}

// A Range that is no range at all is refused as one past the end, with the file's length when
// the torrent's file list has it; the length is looked up, not the file opened, so that such a
// request neither waits for the list nor makes its file the one that plays.
void RefuseMalformedRange(TorrentStreamer* torrents, const MediaResource& resource,
                          httplib::Response& response) {
    response.status = 416;  // without a length, the error page says there is nothing here
    const auto status = torrents ? torrents->Status(resource.key) : std::nullopt;
    if (!status) {
        return;
    }
    const int file = resource.index;
    for (const TorrentFile& entry : status->files) {
        if (entry.index == file) {
            response.set_header("Accept-Ranges", "bytes");
            RefuseRange(response, entry.size);
        }
    }
}

// The range of the file, or the whole, streamed from `reader`; its first bytes are read before
// any header, so that a stalled swarm gets a status, not a silent socket.
void SendBytes(httplib::Response& response, std::unique_ptr<TorrentFileReader> reader,
               const RangeRequest& range, std::int64_t size, const std::string& type) {
    const std::int64_t first = range.kind == RangeRequest::Kind::kPart ? range.first : 0;
    const std::int64_t last = range.kind == RangeRequest::Kind::kPart ? range.last : size - 1;

    auto state = std::make_shared<StreamState>();
    state->reader = std::move(reader);
    state->first = first;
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

}  // namespace

void AnswerTorrentStream(ServiceParts& parts, const httplib::Request& request,
                         httplib::Response& response, const PathParams& params) {
    // httplib would cut the request's range out of whatever we answer, errors included, and
    // unchecked against the file's size; the range is answered here, so it must not see one.
    const_cast<httplib::Request&>(request).ranges.clear();
    // The capability names one file of a torrent the page already has: nothing is added.
    const std::optional<MediaResource> resource =
        MediaOf(parts, params[0], MediaResource::Kind::kTorrentFile, response);
    if (!resource) {
        return;
    }
    if (RangeIsMalformed(request)) {
        RefuseMalformedRange(parts.engines.torrents.get(), *resource, response);
        return;
    }
    TorrentStreamer* torrents = TorrentEngine(parts, response);
    if (torrents == nullptr) {
        return;
    }
    OpenResult opened = torrents->Open(resource->key, resource->index, FileUse::kPlay);
    if (opened.outcome != OpenResult::Outcome::kOpened) {
        SendOpenFailure(response, opened.outcome);
        return;
    }
    const std::int64_t size = opened.reader->size();
    const std::string type(MediaTypeOf(opened.reader->path()));
    response.set_header("Accept-Ranges", "bytes");
    const RangeRequest range = ParseRange(request.get_header_value("Range"), size);
    if (range.kind == RangeRequest::Kind::kUnsatisfiable) {
        RefuseRange(response, size);
        return;
    }
    if (size == 0) {
        response.status = 200;
        response.set_content("", type);
        return;
    }
    SendBytes(response, std::move(opened.reader), range, size, type);
}

}  // namespace miravue::player_service
