#include "resolve/hls_playlist_rewrite.h"

#include <array>
#include <optional>

#include "fetch/guarded_fetch.h"
#include "resolve/hls_playlist.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// A tag whose attribute list may name an address, and whether that address is a playlist.
struct AddressTag {
    std::string_view name;
    bool playlist;
};
constexpr std::array kAddressTags{
    AddressTag{"#EXT-X-KEY", false},
    AddressTag{"#EXT-X-SESSION-KEY", false},
    AddressTag{"#EXT-X-MAP", false},
    AddressTag{"#EXT-X-MEDIA", true},
    AddressTag{"#EXT-X-I-FRAME-STREAM-INF", true},
    AddressTag{"#EXT-X-PRELOAD-HINT", false},
    AddressTag{"#EXT-X-PART", false},
    AddressTag{"#EXT-X-RENDITION-REPORT", true},
    AddressTag{"#EXT-X-SESSION-DATA", false},
};

// Tags that name addresses the relay cannot hand over (a steering server's and an
// interstitial's answers are JSON lists of addresses): left out, so players go without them.
bool NamesUnrelayableAddresses(std::string_view name, std::string_view value) {
    if (name == "#EXT-X-CONTENT-STEERING") {
        return true;
    }
    return name == "#EXT-X-DATERANGE" && value.find("X-ASSET-") != std::string_view::npos;
}

// Read where they are, never fetched: a key system's key id, inline bytes. Not a playlist:
// the addresses inside one given inline would reach the player unrelayed, and could name the
// service's own origin.
bool StaysAsItIs(std::string_view address, bool playlist) {
    return !playlist && (StartsWithNoCase(address, "data:") || StartsWithNoCase(address, "skd:"));
}

// The address as the page may see it; nothing when it may not reach the page at all.
std::optional<std::string> Relayed(std::string_view address, bool playlist, const HttpUrl& base,
                                   const RelayAddress& relayed) {
    if (StaysAsItIs(address, playlist)) {
        return std::string(address);
    }
    const std::optional<HttpUrl> absolute = NextHop(base, address);
    if (!absolute) {
        return std::nullopt;
    }
    return relayed(absolute->Origin() + absolute->target, playlist);
}

// An attribute that names an address: URI, and for a tag we do not know, any "...-URI".
bool NamesAddress(const HlsAttribute& attribute, bool known) {
    return attribute.name == "URI" || (!known && attribute.name.ends_with("-URI"));
}

// A tag line as the page gets it; nothing to leave it out. A tag we do not know is read for
// addresses too when it may hold one: a player may know it, or match its name loosely.
std::optional<std::string> RewriteTag(const HlsLine& tag, const HttpUrl& base,
                                      const RelayAddress& relayed) {
    if (NamesUnrelayableAddresses(tag.name, tag.value)) {
        return std::nullopt;
    }
    const auto* address_tag = std::ranges::find(kAddressTags, tag.name, &AddressTag::name);
    const bool known = address_tag != kAddressTags.end();
    if (!tag.has_value || (!known && tag.value.find("URI=") == std::string_view::npos)) {
        return std::string(tag.name) + (tag.has_value ? ":" + std::string(tag.value) : "");
    }
    std::optional<HlsAttributes> attributes = ParseAttributeList(tag.value);
    if (!attributes) {
        return std::nullopt;
    }
    const bool playlist = known && address_tag->playlist;
    for (HlsAttribute& attribute : *attributes) {
        if (!NamesAddress(attribute, known)) {
            continue;
        }
        std::optional<std::string> address =
            attribute.quoted ? Relayed(attribute.value, playlist, base, relayed) : std::nullopt;
        if (!address) {
            return std::nullopt;
        }
        attribute.value = std::move(*address);
    }
    return std::string(tag.name) + ":" + WriteAttributeList(*attributes);
}

}  // namespace

bool IsHlsPlaylist(std::string_view path, std::string_view content_type) {
    const std::string type = AsciiLowered(content_type);
    if (type.find("mpegurl") != std::string::npos) {
        return true;
    }
    const std::string lowered = AsciiLowered(path.substr(0, path.find('?')));
    return lowered.ends_with(".m3u8") || lowered.ends_with(".m3u");
}

std::string RewritePlaylistAddresses(std::string_view playlist, const HttpUrl& base,
                                     const RelayAddress& relayed) {
    std::string out;
    out.reserve(playlist.size());
    // The next address line after #EXT-X-STREAM-INF is a variant's playlist; players skip the
    // tags and comments between them. Where that address is left out, so is the variant from
    // its tag on: else the tag would pair with whatever address follows.
    constexpr size_t kNoVariant = std::string::npos;
    size_t variant_from = kNoVariant;
    for (const std::string_view text : SplitPlaylistLines(playlist)) {
        const HlsLine line = ReadPlaylistLine(text);
        std::optional<std::string> written;
        switch (line.kind) {
            case HlsLineKind::kBlank:
                written = "";
                break;
            case HlsLineKind::kComment:
                written = std::string(line.value);
                break;
            case HlsLineKind::kTag:
                if (line.name == "#EXT-X-STREAM-INF" && variant_from == kNoVariant) {
                    variant_from = out.size();
                }
                written = RewriteTag(line, base, relayed);
                break;
            case HlsLineKind::kUri:
                written = Relayed(line.value, variant_from != kNoVariant, base, relayed);
                if (!written && variant_from != kNoVariant) {
                    out.resize(variant_from);
                }
                variant_from = kNoVariant;
                break;
            case HlsLineKind::kUnreadable:
                break;
        }
        if (written) {
            out += *written;
            out += '\n';
        }
    }
    return out;
}

}  // namespace miravue::player_service
