#pragma once
// The test fixtures under tests/service/data, read whole as bytes.

#include <fstream>
#include <sstream>
#include <string>

namespace miravue::player_service {

inline std::string ReadTestData(const std::string& relative_path) {
    std::ifstream file(std::string(MIRAVUE_PLAYER_TEST_DATA) + "/" + relative_path,
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace miravue::player_service
