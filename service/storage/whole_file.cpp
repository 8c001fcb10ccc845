/*
 * Reads a small state file into memory whole, after checking its size on disk. Writes one by
 * putting the bytes into a private sibling file and renaming it over the target.
 */
#include "storage/whole_file.h"

#include <fstream>
#include <iterator>

#include "os/private_file.h"

namespace miravue::player_service {

namespace fs = std::filesystem;

std::vector<char> ReadWholeFile(const fs::path& path, std::uintmax_t max_bytes) {
    std::error_code error;
    // The size is checked before any byte is read, so an oversized file is never loaded. A missing
    // file sets `error` and also gives empty.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > max_bytes) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data(std::istreambuf_iterator<char>(in), {});
    // Only a stream-level I/O failure empties the result; a file that shrank after the size check
    // comes back shorter.
    if (in.bad()) {
        return {};
    }
    return data;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<char>& data) {
    // For example, state.bin is written as state.bin.part in the same folder, so the rename stays
    // within one directory.
    const fs::path temporary = path.string() + ".part";
    if (!WritePrivateFile(temporary, data)) {
        std::error_code ignored;
        // The partial temporary is removed so none lingers beside the file; a failure to remove it
        // is ignored, since the write has already failed.
        fs::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

}  // namespace miravue::player_service
