// Whole files as read-only views of a file mapping: no copy and no zero-filled block. A
// file with a view open cannot be cut short, so the bytes stay readable while we hold them.

#include <windows.h>

#include <cstddef>

#include "platform/file_contents.h"
#include "platform/file_path.h"
#include "platform/win32/unique_handle.h"

namespace miravue::platform {

namespace {

void Unmap(const std::uint8_t* data, std::size_t) {
    UnmapViewOfFile(data);
}

}  // namespace

void FileContents::Evict(const std::uint8_t* bytes, std::size_t count) const {
    if (unmap_ == nullptr || bytes < data_ || count > size_ ||
        bytes - data_ > static_cast<std::ptrdiff_t>(size_ - count) || count == 0) {
        return;
    }
    // Unlocking pages that are not locked takes them out of the working set, as documented
    // for VirtualUnlock; the call then reports ERROR_NOT_LOCKED, which is expected here.
    VirtualUnlock(const_cast<std::uint8_t*>(bytes), count);
}

bool ReadFileContents(std::string_view path, std::uint64_t max_size, FileContents& contents) {
    contents = FileContents();
    // A path is a C string for the file system: a NUL inside would open another file.
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    // Shared as the C library shares a file opened for reading, so that a torrent another
    // program still has open can be read.
    const UniqueHandle file(CreateFileA(FileSystemPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length{};
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileSizeEx(file.get(), &length) || length.QuadPart < 0 ||
        static_cast<std::uint64_t>(length.QuadPart) > max_size) {
        return false;
    }
    const auto size = static_cast<std::size_t>(length.QuadPart);
    if (size == 0) {
        return true;  // a mapping of nothing cannot be made
    }
    const UniqueHandle mapping(
        CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) {
        return false;
    }
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size);
    if (view == nullptr) {
        return false;
    }
    contents = FileContents(static_cast<const std::uint8_t*>(view), size, Unmap);
    return true;
}

}  // namespace miravue::platform
