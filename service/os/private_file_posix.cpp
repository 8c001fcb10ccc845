#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/private_file.h"

namespace miravue::player_service {

bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) {
            error = "cannot make " + path.string() + ": " + std::strerror(errno);
        }
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "cannot write " + path.string();
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    // Another user's file, or one others may read, is no secret of ours.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) == 0 && static_cast<size_t>(info.st_size) <= limit) {
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        if (::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace miravue::player_service
