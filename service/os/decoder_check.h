#pragma once
// Whether the decoders the page needs for the common formats are installed, asked once at
// start, so that a missing package is named instead of a black player.

#include <string>
#include <vector>

namespace miravue::player_service {

struct MissingDecoder {
    std::string format;   // "H.264 video"
    std::string package;  // the Debian package that has it
};

// Empty when every decoder is there, or when this build cannot tell. Once per process: the
// library it asks is shut down afterwards.
std::vector<MissingDecoder> FindMissingDecoders();

// One sentence for stderr and the page; empty when nothing is missing.
std::string DescribeMissingDecoders(const std::vector<MissingDecoder>& missing);

}  // namespace miravue::player_service
