/*
 * The Linux build's wording for links whose engine is missing; N_ marks each text for the catalog,
 * and the caller translates it.
 */
#include "os/missing_engine_text.h"

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::N_;

std::string_view NoPageResolverText() {
    return N_(
        "this address is a web page, and this service has no resolver to find the video in "
        "it");
}

std::string_view NoTorrentStreamerText() {
    return N_("Open the link in a BitTorrent client to fetch the files.");
}

}  // namespace miravue::player_service
