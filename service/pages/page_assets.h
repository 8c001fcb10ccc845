#pragma once
// The page's script and style and the stream libraries, built into the executable.

#include <cstddef>
#include <string>
#include <string_view>

namespace miravue::player_service {

struct PageAsset {
    std::string_view name;  // as requested under /page/
    std::string_view content_type;
    std::string_view bytes;
};

extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

// Null when there is no asset of that name.
const PageAsset* FindPageAsset(std::string_view name);

// A fingerprint of all assets (16 hex digits). The page asks for its assets with it in the
// query, so a browser's cached copy from an older service is never used with a newer page.
const std::string& PageAssetsVersion();

}  // namespace miravue::player_service
