#include "resolve/address_resolution.h"

#include "fetch/http_status.h"

#include "os/missing_engine_text.h"

namespace miravue::player_service {

AddressResolver::AddressResolver(Probe probe, PageResolver* page_resolver)
    : probe_(std::move(probe)), page_resolver_(page_resolver) {}

PlaySource AddressResolver::Resolve(const std::string& url) {
    PlaySource source;
    source.url = url;
    const MediaType by_extension = MediaTypeFromUrl(url);
    if (by_extension.kind == MediaKind::kWebPage) {
        return FromPage(url);
    }
    if (by_extension.kind != MediaKind::kUnknown) {
        source.ok = true;
        source.type = by_extension;
        return source;
    }
    const ProbeResult probe = probe_(url);
    if (!probe.reached) {
        source.error = "the media server could not be reached: " + probe.error;
        return source;
    }
    source.http_status = probe.status;
    if (probe.status >= 400) {
        source.error = "the media server answered " + DescribeHttpStatus(probe.status);
        return source;
    }
    const MediaType by_content = MediaTypeFromContentType(probe.content_type);
    if (by_content.kind != MediaKind::kUnknown && by_content.kind != MediaKind::kWebPage) {
        source.ok = true;
        source.type = by_content;
        return source;
    }
    PlaySource from_page = FromPage(url);
    from_page.http_status = probe.status;
    return from_page;
}

PlaySource AddressResolver::FromPage(const std::string& url) {
    PlaySource source;
    source.url = url;
    if (page_resolver_ == nullptr) {
        source.error = NoPageResolverText();
        return source;
    }
    source.resolver = page_resolver_->Describe();
    const auto now = ResolutionCache::Clock::now();
    std::optional<Resolution> resolution = cache_.Find(url, now);
    if (!resolution) {
        resolution = page_resolver_->Resolve(url);
        if (resolution->ok) {
            cache_.Store(url, *resolution, now);
        }
    }
    if (!resolution->ok) {
        source.error = resolution->error;
        source.busy = resolution->busy;
        return source;
    }
    source.ok = true;
    source.type = resolution->media.type;
    source.url = resolution->media.url;
    source.headers = resolution->media.headers;
    source.title = resolution->media.title;
    source.format = resolution->media.format;
    return source;
}

}  // namespace miravue::player_service
