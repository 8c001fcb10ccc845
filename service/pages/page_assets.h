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

// That a page loads an asset: a script by its tag, a style written into its head.
struct PageLoad {
    std::string_view page;   // "play", "torrent", "history"
    std::string_view asset;  // its name
    std::string_view id;     // the script tag's id; empty for none
};

// Both made from the asset list (page/assets.txt), in its order.
extern const PageLoad kPageLoads[];
extern const size_t kPageLoadCount;

// Null when there is no asset of that name.
const PageAsset* FindPageAsset(std::string_view name);

// A fingerprint of all assets (16 hex digits). The page asks for its assets with it in the
// query, so a browser's cached copy from an older service is never used with a newer page.
const std::string& PageAssetsVersion();

// The script tags of `page`, one a line, in the order it loads them, each asking with the
// fingerprint.
std::string PageScriptTags(std::string_view page);

// The styles of `page`, one after another, for its head.
std::string PageStyles(std::string_view page);

}  // namespace miravue::player_service
