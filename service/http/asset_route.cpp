#include "http/asset_route.h"

#include <string>

#include "pages/page_assets.h"

namespace miravue::player_service {

void AnswerPageAsset(ServiceParts&, const httplib::Request&, httplib::Response& response,
                     const PathParams& params) {
    const PageAsset* asset = FindPageAsset(std::string(params[0]));
    if (asset == nullptr) {
        response.status = 404;
        return;
    }
    // Asked for with the assets' fingerprint: a new build has new URLs.
    response.headers.erase("Cache-Control");
    response.set_header("Cache-Control", "max-age=31536000");
    response.set_content(asset->bytes.data(), asset->bytes.size(),
                         std::string(asset->content_type).c_str());
}

}  // namespace miravue::player_service
