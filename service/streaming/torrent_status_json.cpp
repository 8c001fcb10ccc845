#include "torrent_status_json.h"

#include <cstdio>

#include "playable_files.h"

namespace miravue::player_service {

namespace {

// Length of the valid UTF-8 sequence at `text[i]`, or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string_view PhaseName(TorrentPhase phase) {
    switch (phase) {
        case TorrentPhase::kFetchingMetadata:
            return "metadata";
        case TorrentPhase::kDownloading:
            return "downloading";
        case TorrentPhase::kComplete:
            return "complete";
        case TorrentPhase::kFailed:
            return "failed";
    }
    return "failed";
}

std::string_view KindName(PlayableKind kind) {
    switch (kind) {
        case PlayableKind::kVideo:
            return "video";
        case PlayableKind::kAudio:
            return "audio";
        case PlayableKind::kNone:
            break;
    }
    return "";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
            ++i;
        } else if (c < 0x80) {
            json += static_cast<char>(c);
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i); length != 0) {
            // "<\/" and U+2028/9 never matter here: the JSON is fetched, never inlined.
            json.append(text.substr(i, length));
            i += length;
        } else {
            json += "\\ufffd";
            ++i;
        }
    }
    json += '"';
    return json;
}

std::string StatusJson(const TorrentStatus& status) {
    char number[64];
    std::string json = "{\"phase\":" + JsonString(PhaseName(status.phase));
    json += ",\"name\":" + JsonString(status.name);
    json += ",\"peers\":" + std::to_string(status.peers);
    json += ",\"downloadRate\":" + std::to_string(status.download_rate);
    json += ",\"uploadRate\":" + std::to_string(status.upload_rate);
    std::snprintf(number, sizeof number, "%.4f", status.progress);
    json += ",\"progress\":" + std::string(number);
    json += ",\"bufferedAhead\":" + std::to_string(status.buffered_ahead);
    json += ",\"error\":" + JsonString(status.error);
    std::snprintf(number, sizeof number, "%.1f", status.seconds_since_added);
    json += ",\"seconds\":" + std::string(number);
    json += ",\"chosen\":" +
            (status.chosen_file ? std::to_string(*status.chosen_file) : std::string("null"));
    json += ",\"files\":[";
    bool first = true;
    for (const TorrentFile& file : status.files) {
        if (!first) {
            json += ',';
        }
        first = false;
        json += "{\"index\":" + std::to_string(file.index);
        json += ",\"path\":" + JsonString(file.path);
        json += ",\"size\":" + std::to_string(file.size);
        json += ",\"playable\":" + JsonString(KindName(PlayableKindOf(file.path)));
        json += ",\"type\":" + JsonString(MediaTypeOf(file.path)) + "}";
    }
    json += "]}";
    return json;
}

}  // namespace miravue::player_service
