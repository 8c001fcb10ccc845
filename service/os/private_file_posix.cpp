/*
 * Implements the private-file helpers with POSIX calls: files are opened with mode 0600 and
 * folders made 0700, then fchmod or chmod sets the mode again, because the umask can strip bits
 * from what open and mkdir give. CreatePrivateFile makes its parent folders through
 * MakePrivateFolders before an exclusive create.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/private_file.h"

namespace miravue::player_service {

namespace {

constexpr mode_t kOwnerFile = 0600;
constexpr mode_t kOwnerFolder = 0700;

// Loops until every byte is written, because write may take only part; an interrupted call is
// retried, and an error or a zero-byte write gives false.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error) {
    if (!MakePrivateFolders(path.parent_path(), error)) {
        return false;
    }
    // O_EXCL makes the create fail with EEXIST when any file is there, so an existing one is never
    // overwritten; that case returns false and leaves error empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerFile);
    if (fd < 0) {
        if (errno != EEXIST) {
            error = "cannot make " + path.string() + ": " + std::strerror(errno);
        }
        return false;
    }
    const bool written = WriteAll(fd, text.data(), text.size()) && ::fchmod(fd, kOwnerFile) == 0;
    const bool closed = ::close(fd) == 0;
    // A failed write or close removes the half-written file, so a later call can create it anew.
    if (!written || !closed) {
        error = "cannot write " + path.string();
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit) {
    // O_NOFOLLOW refuses a symbolic link at the path, and the checks run on the opened descriptor,
    // so they describe the very file that is read.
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
        // One read must return the whole size; a short read leaves nullopt.
        if (::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

bool WritePrivateFile(const std::filesystem::path& path, const std::vector<char>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerFile);
    if (fd < 0) {
        return false;
    }
    // The mode given to open counts only for a new file, and only through the umask.
    const bool written = ::fchmod(fd, kOwnerFile) == 0 && WriteAll(fd, data.data(), data.size());
    return ::close(fd) == 0 && written;
}

FileHandle AppendToPrivateFile(const std::filesystem::path& path) {
    // The mode counts only when the file is new: an existing log keeps its mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kOwnerFile);
    if (fd < 0) {
        return nullptr;
    }
    FileHandle file(::fdopen(fd, "a"));
    if (!file) {
        // errno is saved across close so the caller still sees why fdopen failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error) {
    if (folder.empty()) {
        return true;  // the working folder
    }
    std::filesystem::path made;
    // Walks the path one part at a time, so a/b/c makes a, then a/b, then a/b/c; a part that is
    // there already (EEXIST) keeps its mode.
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), kOwnerFolder) == 0) {
            ::chmod(made.c_str(), kOwnerFolder);  // past the umask
        } else if (errno != EEXIST) {
            error = "cannot make the folder " + made.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    // mkdir also gives EEXIST for a plain file in the way, so the end of the path must be checked
    // to be a folder.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot make the folder " + folder.string() + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

void NarrowOwnFolder(const std::filesystem::path& folder) {
    // Opened without following links, and checked with fstat on that descriptor, so neither a link
    // at the path nor another user's folder is changed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
        ::fchmod(fd, kOwnerFolder);
    }
    ::close(fd);
}

void KeepNewFilesPrivate() {
    ::umask(077);
}

bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A hard link fails where a name is taken; rename would replace it.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // Both names now point to the file; removing the old name completes the move.
        return ::unlink(from.c_str()) == 0;
    }
    return false;
}

}  // namespace miravue::player_service
