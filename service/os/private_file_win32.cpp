#include <fstream>
#include <iterator>

#include "os/private_file.h"

namespace miravue::player_service {

// The file sits in the user's own profile, which only that user (and administrators) can read.
bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error) {
    std::error_code fs_error;
    std::filesystem::create_directories(path.parent_path(), fs_error);
    if (std::filesystem::exists(path, fs_error)) {
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.flush();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit) {
    std::error_code fs_error;
    const auto size = std::filesystem::file_size(path, fs_error);
    if (fs_error || size > limit) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace miravue::player_service
