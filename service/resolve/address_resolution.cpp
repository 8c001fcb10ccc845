/*
 * Turns an http(s) address into a PlaySource. A known extension decides at once, and a page
 * extension goes straight to the page resolver. Any other address is probed while a page
 * resolution runs on a second thread, and the probe's answer chooses between them. A page
 * resolution tries the cache, then the resolver on the user's pinned host, then the embedded
 * players, all within one 30-second budget. Only successes are cached. Page resolutions that are
 * started but not needed are kept in unneeded_ under its mutex.
 */
#include "resolve/address_resolution.h"

#include <chrono>
#include <system_error>

#include "common/i18n/translate.h"
#include "fetch/http_status.h"
#include "text/ascii.h"

#include "os/missing_engine_text.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

// A page and the players it embeds are resolved within the time one resolution may take.
constexpr std::chrono::seconds kPageBudget{30};

// The player's media is fetched as the page that embeds it would: with that page as Referer.
void ReferTo(const std::string& page_url, HeaderPairs& headers) {
    // Any Referer already present, whatever its case, is dropped first, so the request carries
    // exactly one: the embedding page.
    std::erase_if(headers,
                  [](const auto& header) { return AsciiLowered(header.first) == "referer"; });
    headers.emplace_back("Referer", page_url);
}

}  // namespace

AddressResolver::AddressResolver(Probe probe, PageResolver* page_resolver, FindPlayers find_players,
                                 PinOf pin_of)
    : probe_(std::move(probe)),
      page_resolver_(page_resolver),
      find_players_(std::move(find_players)),
      pin_of_(std::move(pin_of)) {}

PlaySource AddressResolver::Resolve(const std::string& url) {
    PlaySource source;
    source.url = url;
    const MediaType by_extension = MediaTypeFromUrl(url);
    // A page extension skips the probe entirely.
    if (by_extension.kind == MediaKind::kWebPage) {
        return FromPage(url);
    }
    // Any other known type is taken without asking the server, so http_status stays 0.
    if (by_extension.kind != MediaKind::kUnknown) {
        source.ok = true;
        source.type = by_extension;
        return source;
    }
    // An address that names no type may be media or a page. The page's resolution starts with
    // the probe rather than after it: a page link, the common case, then waits for one of them.
    std::future<PlaySource> from_page;
    if (page_resolver_ != nullptr) {
        try {
            // std::async with launch::async throws system_error when no thread can start;
            // from_page then stays invalid, and FromPage runs on this thread after the probe.
            from_page = std::async(std::launch::async, [this, url] { return FromPage(url); });
        } catch (const std::system_error&) {
            // No thread to be had: the resolution follows the probe, as it would anyway.
        }
    }
    const ProbeResult probe = probe_(url);
    // When the probe fails or answers an error, the error wins. For example, a 404 gives "the
    // media server answered" followed by DescribeHttpStatus(404). The parallel page resolution is
    // handed off, not waited for.
    if (!probe.reached) {
        LetFinish(std::move(from_page));
        source.error = Fill(N_("the media server could not be reached: {0}"), {probe.error});
        return source;
    }
    source.http_status = probe.status;
    if (probe.status >= 400) {
        LetFinish(std::move(from_page));
        source.error =
            Fill(N_("the media server answered {0}"), {DescribeHttpStatus(probe.status)});
        return source;
    }
    // Only a Content-Type naming real media settles it; a web-page type, or one not recognized,
    // falls through to the page resolution.
    const MediaType by_content = MediaTypeFromContentType(probe.content_type);
    if (by_content.kind != MediaKind::kUnknown && by_content.kind != MediaKind::kWebPage) {
        LetFinish(std::move(from_page));
        source.ok = true;
        source.type = by_content;
        return source;
    }
    // This waits for the parallel resolution when there is one. The probe's status is copied onto
    // the result even though the page resolver decided it.
    PlaySource page = from_page.valid() ? from_page.get() : FromPage(url);
    page.http_status = probe.status;
    return page;
}

void AddressResolver::LetFinish(std::future<PlaySource> resolution) {
    // An invalid future (no page resolver, or no thread) has nothing to keep.
    if (!resolution.valid()) {
        return;
    }
    std::lock_guard lock(unneeded_mutex_);
    // A future from std::async blocks in its destructor until its task ends, so ready ones are
    // dropped first (a zero wait does not block). The vector then holds only running resolutions
    // plus the new one.
    std::erase_if(unneeded_, [](const std::future<PlaySource>& earlier) {
        return earlier.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    unneeded_.push_back(std::move(resolution));
}

PlaySource AddressResolver::FromPage(const std::string& url) {
    PlaySource source;
    source.url = url;
    if (page_resolver_ == nullptr) {
        source.error = std::string(NoPageResolverText());
        return source;
    }
    source.resolver = page_resolver_->Describe();
    const auto now = ResolutionCache::Clock::now();
    // The same `now` is used for the lookup and for Store.
    std::optional<Resolution> resolution = cache_.Find(url, now);
    if (!resolution) {
        // The deadline is taken before the user's-host resolution, so that call's time comes out
        // of what the embedded players get.
        const auto deadline = std::chrono::steady_clock::now() + kPageBudget;
        resolution = page_resolver_->ResolveOnUsersHost(url, pin_of_ ? pin_of_(url) : PinnedHost());
        // A busy answer means nothing was run, so the embedded players are not tried either.
        if (!resolution->ok && !resolution->busy) {
            std::string tried;
            if (std::optional<Resolution> embedded = FromEmbeddedPlayers(url, deadline, tried)) {
                resolution = std::move(embedded);
            } else if (!tried.empty()) {
                // What the embedded players gave is joined to the resolver's own details with ";
                // ".
                resolution->details += (resolution->details.empty() ? "" : "; ") +
                                       std::string("embedded players tried: ") + tried;
            }
        }
        // Failures are not stored, so the next request tries again.
        if (resolution->ok) {
            cache_.Store(url, *resolution, now);
        }
    }
    if (!resolution->ok) {
        source.error = resolution->error;
        source.details = resolution->details;
        source.busy = resolution->busy;
        return source;
    }
    source.ok = true;
    source.type = resolution->media.type;
    source.url = resolution->media.url;
    source.headers = resolution->media.headers;
    source.title = resolution->media.title;
    source.format = resolution->media.format;
    if (!resolution->embedded_player.empty()) {
        source.resolver += ", from the player embedded at " + resolution->embedded_player;
    }
    return source;
}

std::optional<Resolution> AddressResolver::FromEmbeddedPlayers(
    const std::string& url, std::chrono::steady_clock::time_point deadline, std::string& tried) {
    if (!find_players_) {
        return std::nullopt;
    }
    // Each player is tried in the order find_players_ gives, and the first success is returned.
    for (const EmbeddedPlayer& embedded : find_players_(url)) {
        const std::string& player = embedded.url;
        if (!embedded.refusal.empty()) {
            tried += (tried.empty() ? "" : ", ") + player + " (" + embedded.refusal + ")";
            continue;
        }
        const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the budget is spent, each remaining player is still listed as "(no time left)", so
        // the details name every one.
        if (time_left.count() <= 0) {
            tried += (tried.empty() ? "" : ", ") + player + " (no time left)";
            continue;
        }
        Resolution resolution = page_resolver_->ResolveEmbedded(
            player, url, time_left, pin_of_ ? pin_of_(url) : PinnedHost());
        if (resolution.ok) {
            // The media is then fetched with the outer page as Referer, not the player's address.
            ReferTo(url, resolution.media.headers);
            resolution.embedded_player = player;
            return resolution;
        }
        tried += (tried.empty() ? "" : ", ") + player + " (" + resolution.error + ")";
        // A busy answer stops the loop, and later players go unlisted.
        if (resolution.busy) {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace miravue::player_service
