#include "http/chapter_routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>

#include "fetch/guarded_fetch.h"
#include "http/page_request.h"
#include "text/ascii.h"
#include "text/percent_decode.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

// Each read is a short ranged request; the page shows the film meanwhile.
constexpr std::chrono::milliseconds kChapterReadTimeout{4000};
// Few reads find the chapters; a file that makes the readers ask for more is not worth it. A
// torrent's reads each fetch a piece: a Matroska file walked cluster by cluster would be
// downloaded whole, so fewer of them.
constexpr int kMaxRangeReads = 64;
constexpr int kMaxTorrentReads = 16;

// The size in "bytes 0-0/<size>"; nullopt when the server did not say.
std::optional<std::int64_t> SizeOfContentRange(std::string_view range) {
    const auto slash = range.rfind('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto size = ParseWholeNumber(range.substr(slash + 1), 1, std::int64_t{1} << 50);
    return size ? std::optional<std::int64_t>(static_cast<std::int64_t>(*size)) : std::nullopt;
}

ReadAt RangeReadAt(const std::string& url, const PinnedHost& pin, int& reads) {
    return [&url, &pin, &reads](std::int64_t offset,
                                std::int64_t length) -> std::optional<std::string> {
        if (length <= 0 || ++reads > kMaxRangeReads) {
            return length <= 0 ? std::optional<std::string>("") : std::nullopt;
        }
        const std::string range =
            "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1);
        FetchedBody body = FetchBody(url, {{"Range", range}, {"Accept-Encoding", "identity"}}, pin,
                                     kChapterReadTimeout, static_cast<size_t>(length));
        // A server that sends the whole file for a range is only of use for its start.
        if (!body.ok || (body.status != 206 && !(body.status == 200 && offset == 0))) {
            return std::nullopt;
        }
        return std::move(body.bytes);
    };
}

}  // namespace

void SendChapters(httplib::Response& response,
                  const std::optional<std::vector<Chapter>>& chapters) {
    nlohmann::json list = nlohmann::json::array();
    for (const Chapter& chapter : chapters.value_or(std::vector<Chapter>())) {
        list.push_back({{"start", chapter.start}, {"title", chapter.title}});
    }
    nlohmann::json answer = {{"chapters", list}};
    if (!chapters) {
        answer["error"] = "the file's chapters could not be read, or were malformed";
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
}

ReadAt TorrentFileReadAt(TorrentFileReader& reader, int& reads) {
    return
        [&reader, &reads](std::int64_t offset, std::int64_t length) -> std::optional<std::string> {
            if (offset < 0 || length < 0 || offset > reader.size() || ++reads > kMaxTorrentReads) {
                return std::nullopt;
            }
            std::string bytes(static_cast<size_t>(std::min(length, reader.size() - offset)), '\0');
            for (size_t done = 0; done < bytes.size();) {
                const ReadResult read = reader.Read(offset + static_cast<std::int64_t>(done),
                                                    {bytes.data() + done, bytes.size() - done});
                if (read.outcome != ReadResult::Outcome::kData) {
                    return std::nullopt;
                }
                done += read.length;
            }
            return bytes;
        };
}

void AnswerLinkedChapters(ServiceParts& parts, const httplib::Request& request,
                          httplib::Response& response, const PathParams&) {
    const std::optional<AskingPage> page = AskingPageOf(parts, request, response);
    if (!page) {
        return;
    }
    const std::string media(TrimAscii(PercentDecode(QueryParameter(request.target, "media"))));
    if (!PagePlays(page->facts, media)) {
        RefuseOtherThanPlayed(response);
        return;
    }
    const PinnedHost pin = parts.PinOf(media);
    const HeadAnswer head = FetchHead(
        media, {{"Range", "bytes=0-0"}, {"Accept-Encoding", "identity"}}, pin, kChapterReadTimeout);
    const std::optional<std::int64_t> size =
        head.reached && head.status == 206 ? SizeOfContentRange(head.content_range) : std::nullopt;
    if (!size) {
        SendChapters(response, std::nullopt);
        return;
    }
    int reads = 0;
    SendChapters(response, ReadChapters(RangeReadAt(media, pin, reads), *size));
}

}  // namespace miravue::player_service
