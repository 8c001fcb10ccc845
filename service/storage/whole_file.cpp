#include "storage/whole_file.h"

#include <fstream>
#include <iterator>

namespace miravue::player_service {

namespace fs = std::filesystem;

std::vector<char> ReadWholeFile(const fs::path& path, std::uintmax_t max_bytes) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > max_bytes) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        return {};
    }
    return data;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<char>& data) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

}  // namespace miravue::player_service
