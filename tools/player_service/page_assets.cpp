#include "page_assets.h"

namespace miravue::player_service {

const PageAsset* FindPageAsset(std::string_view name) {
    for (size_t i = 0; i < kPageAssetCount; ++i) {
        if (kPageAssets[i].name == name) {
            return &kPageAssets[i];
        }
    }
    return nullptr;
}

}  // namespace miravue::player_service
