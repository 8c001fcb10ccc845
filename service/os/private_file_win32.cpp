/*
 * Gives the private-file helpers on Windows through the standard library and Win32, relying on the
 * inherited permissions of the profile folder instead of setting modes; NarrowOwnFolder and
 * KeepNewFilesPrivate do nothing.
 */
#include <windows.h>

#include <fstream>
#include <iterator>

#include "os/private_file.h"

namespace miravue::player_service {

// The service's files sit in the user's own profile, which only that user (and administrators)
// can read: a new file or folder takes its folder's permissions.

bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error) {
    std::error_code fs_error;
    // A failure here is not reported on its own; it shows up as the write below failing.
    std::filesystem::create_directories(path.parent_path(), fs_error);
    // An existing file returns false with error left empty, as the POSIX version does.
    if (std::filesystem::exists(path, fs_error)) {
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.flush();
    // flush makes any write error show in the stream's state before the check.
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit) {
    std::error_code fs_error;
    const auto size = std::filesystem::file_size(path, fs_error);
    // A missing file sets fs_error, and a file larger than the limit is refused before any byte is
    // read.
    if (fs_error || size > limit) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened leaves the stream failed without eof, which gives nullopt.
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return text;
}

bool WritePrivateFile(const std::filesystem::path& path, const std::vector<char>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
}

FileHandle AppendToPrivateFile(const std::filesystem::path& path) {
    // _wfopen takes the path in its wide form, so a name outside the ANSI code page still opens.
    return FileHandle(::_wfopen(path.c_str(), L"a"));
}

bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error) {
    std::error_code fs_error;
    std::filesystem::create_directories(folder, fs_error);
    if (fs_error) {
        error = "cannot make the folder " + folder.string() + ": " + fs_error.message();
        return false;
    }
    return true;
}

void NarrowOwnFolder(const std::filesystem::path&) {}

void KeepNewFilesPrivate() {}

bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the name is taken.
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

}  // namespace miravue::player_service
