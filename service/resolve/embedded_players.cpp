/*
 * Scans at most kMaxPageBytes of a page's HTML for <iframe and <embed tags. A small hand scanner
 * pulls each src value, decodes a few entities and makes it absolute against the page. Tags are
 * found in a lowered copy while values are cut from the original, so the two must keep the same
 * offsets. FindEmbeddedPlayers fetches the page first, then attaches to each found address
 * DestinationRefusal's verdict for the user's host.
 */
#include "resolve/embedded_players.h"

#include <algorithm>
#include <optional>

#include "fetch/guarded_fetch.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// The few entities an address in an attribute carries.
std::string DecodeEntities(std::string_view value) {
    // The first entity that matches wins, and any other, such as "&nbsp;", is copied as it stands.
    // For example, "a&amp;b&#39;c" becomes "a&b'c".
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''},
        {"&lt;", '<'},  {"&gt;", '>'},   {"&#38;", '&'},
    };
    std::string text;
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [entity, character] : kEntities) {
                if (value.substr(i).starts_with(entity)) {
                    text += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            text += value[i++];
        }
    }
    return text;
}

// The value of the tag's `src` attribute; the tag is what follows its name up to its ">".
std::optional<std::string> SourceOf(std::string_view tag) {
    const std::string lowered = AsciiLowered(tag);
    for (size_t at = lowered.find("src"); at != std::string::npos;
         at = lowered.find("src", at + 3)) {
        // "src" counts only after whitespace. In "data-src" it follows '-' and is skipped;
        // "srcset" passes this check but fails the '=' test that follows.
        if (at == 0 || !IsAsciiSpace(lowered[at - 1])) {
            continue;  // part of another name (data-src, srcset)
        }
        size_t i = at + 3;
        while (i < tag.size() && IsAsciiSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            continue;
        }
        ++i;
        while (i < tag.size() && IsAsciiSpace(tag[i])) {
            ++i;
        }
        // An '=' at the very end of the tag ends the search with no value.
        if (i >= tag.size()) {
            return std::nullopt;
        }
        // A quoted value runs to the next identical quote; if that quote never comes, nothing is
        // returned.
        if (tag[i] == '"' || tag[i] == '\'') {
            const size_t end = tag.find(tag[i], i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            return DecodeEntities(tag.substr(i + 1, end - i - 1));
        }
        // An unquoted value runs to whitespace or the tag's end. The tag excludes '>', so
        // `src=a.html>` gives "a.html".
        size_t end = i;
        while (end < tag.size() && !IsAsciiSpace(tag[end])) {
            ++end;
        }
        return DecodeEntities(tag.substr(i, end - i));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> EmbeddedPlayers(std::string_view html, const HttpUrl& page) {
    html = html.substr(0, kMaxPageBytes);
    const std::string lowered = AsciiLowered(html);
    std::vector<std::string> players;
    // The scan stops once kMaxEmbeddedPlayers distinct addresses are found, so later frames are
    // never read.
    for (size_t at = lowered.find('<');
         at != std::string::npos && players.size() < kMaxEmbeddedPlayers;
         at = lowered.find('<', at + 1)) {
        const std::string_view rest = std::string_view(lowered).substr(at + 1);
        size_t name_length = 0;
        if (rest.starts_with("iframe")) {
            name_length = 6;
        } else if (rest.starts_with("embed")) {
            name_length = 5;
        } else {
            continue;
        }
        // The name must be followed by whitespace. This skips "<iframes" and "<embedded", and also
        // a bare "<iframe>" that has no attributes.
        if (rest.size() <= name_length || !IsAsciiSpace(rest[name_length])) {
            continue;
        }
        // A tag with no closing '>' runs to the end of the truncated text.
        const size_t end = lowered.find('>', at);
        const size_t tag_start = at + 1 + name_length;
        const std::string_view tag =
            html.substr(tag_start, (end == std::string::npos ? html.size() : end) - tag_start);
        const std::optional<std::string> source = SourceOf(tag);
        if (!source) {
            continue;
        }
        // Sources that NextHop cannot make an http(s) address from are dropped silently.
        const std::optional<HttpUrl> url = NextHop(page, *source);
        if (!url) {
            continue;
        }
        // Duplicates are compared by this rebuilt text, so two spellings that parse alike count
        // once and the first position is kept.
        std::string text = url->Origin() + url->target;
        if (std::find(players.begin(), players.end(), text) == players.end()) {
            players.push_back(std::move(text));
        }
    }
    return players;
}

std::vector<EmbeddedPlayer> FindEmbeddedPlayers(const std::string& page_url,
                                                const PinnedHost& users_host,
                                                std::chrono::milliseconds timeout) {
    const std::optional<HttpUrl> page = ParseHttpUrl(page_url);
    if (!page) {
        return {};
    }
    // The page is fetched with no extra headers and capped at kMaxPageBytes. A failed fetch gives
    // the same empty list as a page with no players.
    const PageText text = FetchPageText(page_url, {}, users_host, timeout, kMaxPageBytes);
    if (!text.ok) {
        return {};
    }
    std::vector<EmbeddedPlayer> players;
    for (std::string& url : EmbeddedPlayers(text.html, text.final)) {
        const std::optional<HttpUrl> player = ParseHttpUrl(url);
        // Refused players are returned as well, so the caller can list them; one that no longer
        // parses is refused as "not an address".
        std::string refusal = player ? DestinationRefusal(*player, users_host) : "not an address";
        players.push_back(EmbeddedPlayer{std::move(url), std::move(refusal)});
    }
    return players;
}

}  // namespace miravue::player_service
