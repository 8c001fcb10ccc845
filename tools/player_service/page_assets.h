#pragma once
// The page's script and style and the stream libraries, built into the executable.

#include <cstddef>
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

}  // namespace miravue::player_service
