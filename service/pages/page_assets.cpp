/*
 * Looks up the built-in assets and turns the load list into what a page's HTML carries: script
 * tags under /page/ with the fingerprint in their query, and styles copied inline. FindPageAsset
 * scans the list in order, so the first asset of a name wins.
 */
#include "pages/page_assets.h"

#include <cstdint>
#include "common/hex.h"

namespace miravue::player_service {

const PageAsset* FindPageAsset(std::string_view name) {
    for (size_t i = 0; i < kPageAssetCount; ++i) {
        if (kPageAssets[i].name == name) {
            return &kPageAssets[i];
        }
    }
    return nullptr;
}

const std::string& PageAssetsVersion() {
    static const std::string version = [] {
        // FNV-1a: enough to tell builds apart, and no library needed.
        std::uint64_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < kPageAssetCount; ++i) {
            for (const char c : kPageAssets[i].bytes) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
        }
        std::string text(16, '0');
        // Digits are filled from the right as the hash shifts four bits a step, so the text always
        // has 16 digits.
        for (int i = 15; i >= 0; --i, hash >>= 4) {
            text[static_cast<size_t>(i)] = HexDigit(static_cast<unsigned>(hash));
        }
        return text;
    }();
    return version;
}

std::string PageScriptTags(std::string_view page) {
    std::string tags;
    for (size_t i = 0; i < kPageLoadCount; ++i) {
        const PageLoad& load = kPageLoads[i];
        // Only .js loads become tags here; .css loads are written inline by PageStyles.
        if (load.page != page || !load.asset.ends_with(".js")) {
            continue;
        }
        tags += "<script ";
        if (!load.id.empty()) {
            tags += "id=\"";
            tags += load.id;
            tags += "\" ";
        }
        tags += "src=\"/page/";
        tags += load.asset;
        tags += "?v=" + PageAssetsVersion() + "\"></script>\n";
    }
    return tags;
}

std::string PageStyles(std::string_view page) {
    std::string styles;
    for (size_t i = 0; i < kPageLoadCount; ++i) {
        const PageLoad& load = kPageLoads[i];
        if (load.page != page || !load.asset.ends_with(".css")) {
            continue;
        }
        // A load whose name matches no asset adds nothing.
        if (const PageAsset* style = FindPageAsset(load.asset)) {
            styles += style->bytes;
        }
    }
    return styles;
}

}  // namespace miravue::player_service
