#include "resolve/format_choice.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/i18n/translate.h"
#include "text/ascii.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

using Json = nlohmann::json;

// Above this the page would fetch more than a window shows; a smaller format starts sooner.
constexpr int kPreferredMaxHeight = 1080;

std::string StringField(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double NumberField(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

bool IsHttpUrl(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// yt-dlp writes "none" for a stream a format does not have, and leaves the field out (or
// null) when it does not know; an unknown one may well be there.
bool HasStream(const Json& format, const char* codec_field) {
    return StringField(format, codec_field) != "none";
}

int CodecPreference(std::string_view vcodec) {
    const std::string codec = AsciiLowered(vcodec);
    if (codec.starts_with("avc") || codec.starts_with("h264")) {
        return 3;
    }
    if (codec.starts_with("vp9") || codec.starts_with("vp09") || codec.starts_with("vp8")) {
        return 2;
    }
    if (codec.empty()) {
        return 1;
    }
    return 0;  // AV1, HEVC, ...: decoders for them are the least likely to be there
}

enum class Tier { kProgressiveBoth = 0, kHls = 1, kProgressiveOne = 2, kUnplayable = 3 };

struct Candidate {
    Tier tier = Tier::kUnplayable;
    ResolvedMedia media;
    std::tuple<int, int, int, int, double> rank;  // larger is better, within one tier
    std::string refusal;                          // when unplayable: why, for the page's error
};

// A format named as the page's error names it: yt-dlp's id, else its extension.
std::string FormatName(const Json& format) {
    const std::string id = StringField(format, "format_id");
    const std::string ext = StringField(format, "ext");
    return !id.empty() ? id : !ext.empty() ? ext : "a format";
}

Candidate Judge(const Json& format) {
    Candidate candidate;
    if (!format.is_object()) {
        return candidate;
    }
    const std::string url = StringField(format, "url");
    const std::string protocol = AsciiLowered(StringField(format, "protocol"));
    if (!IsHttpUrl(url)) {
        candidate.refusal = "not at a web address";
        return candidate;
    }
    const bool video = HasStream(format, "vcodec");
    const bool audio = HasStream(format, "acodec");
    const int height = static_cast<int>(NumberField(format, "height"));
    const bool fits = height <= kPreferredMaxHeight;
    // Codecs yt-dlp did not name may still play, but one it named and that plays is surer.
    const bool codecs_known =
        !StringField(format, "vcodec").empty() && !StringField(format, "acodec").empty();
    candidate.rank = {fits ? 1 : 0, codecs_known ? 1 : 0, fits ? height : -height,
                      CodecPreference(StringField(format, "vcodec")), NumberField(format, "tbr")};

    if (protocol.starts_with("m3u8")) {
        candidate.tier = Tier::kHls;
        // The master playlist lets the stream library choose and switch variants itself.
        const std::string manifest = StringField(format, "manifest_url");
        candidate.media.url = IsHttpUrl(manifest) ? manifest : url;
        candidate.media.type = {MediaKind::kHls, "application/vnd.apple.mpegurl"};
    } else if (protocol.empty() || protocol == "http" || protocol == "https") {
        const std::string ext = AsciiLowered(StringField(format, "ext"));
        MediaType type = MediaTypeFromUrl("file." + ext);
        if (type.kind != MediaKind::kVideo && type.kind != MediaKind::kAudio) {
            candidate.refusal = ext.empty() ? "a file of no known type" : "a ." + ext + " file";
            return candidate;
        }
        if (!video && audio) {
            type.kind = MediaKind::kAudio;
            type.mime = ext == "webm" ? "audio/webm" : ext == "mp4" ? "audio/mp4" : type.mime;
        }
        if (!video && !audio) {
            candidate.refusal = "neither picture nor sound";
            return candidate;
        }
        candidate.tier = video && audio ? Tier::kProgressiveBoth : Tier::kProgressiveOne;
        candidate.media.url = url;
        candidate.media.type = type;
    } else {
        // DASH fragments, RTMP, ...: nothing a <video> or hls.js takes.
        candidate.refusal = "delivered as " + protocol;
        return candidate;
    }

    const auto headers = format.find("http_headers");
    if (headers != format.end() && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            if (value.is_string()) {
                candidate.media.headers.emplace_back(name, value.get<std::string>());
            }
        }
    }
    const std::string cookies = StringField(format, "cookies");
    if (!cookies.empty()) {
        candidate.media.headers.emplace_back("Cookie", cookies);
    }
    std::string description = StringField(format, "format_id");
    const std::string note = StringField(format, "format");
    candidate.media.format = note.empty() ? description : note;
    return candidate;
}

// What was found and why none of it was taken, for the viewer who wants to know.
std::string SeenText(const std::vector<std::string>& refused) {
    constexpr size_t kNamed = 6;
    if (refused.empty()) {
        return {};
    }
    std::string named;
    for (size_t i = 0; i < refused.size() && i < kNamed; ++i) {
        named += (i == 0 ? "" : ", ") + refused[i];
    }
    if (refused.size() > kNamed) {
        named = Fill(N_("{0} and {1} more"), {named, std::to_string(refused.size() - kNamed)});
    }
    return Fill(N_("formats seen: {0}"), {named});
}

Resolution Failure(std::string why) {
    Resolution resolution;
    resolution.error = std::move(why);
    return resolution;
}

}  // namespace

Resolution ChooseFormat(std::string_view ytdlp_json) {
    if (ytdlp_json.size() > kMaxResolverJson) {
        return Failure("the page's description is too large to read");
    }
    const Json info = Json::parse(ytdlp_json, nullptr, /*allow_exceptions=*/false);
    if (info.is_discarded() || !info.is_object()) {
        return Failure("the resolver's answer could not be read");
    }
    const std::string type = StringField(info, "_type");
    if (type == "playlist" || type == "multi_video") {
        return Failure("the page holds a list of videos, not one video");
    }

    std::optional<Candidate> best;
    std::vector<std::string> refused;
    auto consider = [&best, &refused](const Json& format) {
        Candidate candidate = Judge(format);
        if (candidate.tier == Tier::kUnplayable) {
            if (!candidate.refusal.empty()) {
                refused.push_back(FormatName(format) + " (" + candidate.refusal + ")");
            }
            return;
        }
        if (!best || candidate.tier < best->tier ||
            (candidate.tier == best->tier && candidate.rank > best->rank)) {
            best = std::move(candidate);
        }
    };
    const auto formats = info.find("formats");
    if (formats != info.end() && formats->is_array() && !formats->empty()) {
        for (const Json& format : *formats) {
            consider(format);
        }
    } else {
        consider(info);  // a page with one format describes it at the top level
    }
    if (!best) {
        Resolution none = Failure(N_("the page has no video in a format this player can play"));
        none.details = SeenText(refused);
        return none;
    }
    Resolution resolution;
    resolution.ok = true;
    resolution.media = std::move(best->media);
    resolution.media.title = StringField(info, "title");
    return resolution;
}

}  // namespace miravue::player_service
