// Whole files mapped read-only: mapping is several times cheaper than reading, since every
// page of a fresh block must be faulted in and zeroed before read() can fill it. The price:
// should another program cut the file short while it is mapped, touching the lost pages
// ends the process (SIGBUS). A torrent is mapped for the milliseconds it takes to read it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_contents.h"
#include "platform/file_path.h"
#include "platform/gtk/unique_fd.h"

namespace miravue::platform {

namespace {

void Unmap(const std::uint8_t* data, std::size_t size) {
    munmap(const_cast<std::uint8_t*>(data), size);
}

// For files that cannot be mapped (some network and FUSE file systems).
bool ReadInto(int fd, std::size_t size, FileContents& contents) {
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, block.get() + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A file cut while it is read is a failure, not a shorter file.
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    contents = FileContents(std::move(block), size);
    return true;
}

}  // namespace

void FileContents::Evict(const std::uint8_t* bytes, std::size_t count) const {
    if (unmap_ == nullptr || bytes < data_ || count > size_ ||
        bytes - data_ > static_cast<std::ptrdiff_t>(size_ - count)) {
        return;
    }
    // Only whole pages inside the range: their neighbours may still be wanted.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + count) / page * page;
    if (end > first) {
        // The mapping is private and never written, so dropping its pages loses nothing:
        // a later read maps them again from the file.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

bool ReadFileContents(std::string_view path, std::uint64_t max_size, FileContents& contents) {
    contents = FileContents();
    // A path is a C string for the file system: a NUL inside would open another file.
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    // Closed when the read is over; a mapping outlives it.
    const UniqueFd file(open(FileSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > max_size) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return true;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED) {
        return ReadInto(file.get(), size, contents);
    }
    contents = FileContents(static_cast<const std::uint8_t*>(mapped), size, Unmap);
    return true;
}

}  // namespace miravue::platform
