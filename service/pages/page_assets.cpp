#include "pages/page_assets.h"

#include <cstdint>
#include "web/hex.h"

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
        for (int i = 15; i >= 0; --i, hash >>= 4) {
            text[static_cast<size_t>(i)] = HexDigit(static_cast<unsigned>(hash));
        }
        return text;
    }();
    return version;
}

}  // namespace miravue::player_service
