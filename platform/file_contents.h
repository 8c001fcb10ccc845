#pragma once
// A whole file's bytes in memory, read-only, for readers that decode them in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace miravue::platform {

// Owns the bytes of one file for as long as it lives. The backends map the file where
// they can, so the bytes are neither copied nor first filled with zeros; otherwise they
// read it into a block of their own. Moving keeps the bytes where they are.
class FileContents {
  public:
    // Gives mapped bytes back to the system.
    using Unmap = void (*)(const std::uint8_t* data, std::size_t size);

    FileContents() = default;
    // Bytes that `unmap` gives back.
    FileContents(const std::uint8_t* data, std::size_t size, Unmap unmap)
        : data_(data), size_(size), unmap_(unmap) {}
    // Bytes in a block of our own.
    FileContents(std::unique_ptr<std::uint8_t[]> block, std::size_t size)
        : data_(block.get()), size_(size), block_(std::move(block)) {}
    FileContents(FileContents&& other) noexcept { Swap(other); }
    FileContents& operator=(FileContents&& other) noexcept {
        FileContents gone(std::move(*this));
        Swap(other);
        return *this;
    }
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() {
        if (unmap_ != nullptr && size_ > 0) {
            unmap_(data_, size_);
        }
    }

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // A hint that the `count` bytes at `bytes`, inside these contents, will not be read
    // again soon: the pages that hold only them may leave the process's memory. They stay
    // readable; reading them again brings them back from the file. Bytes in a block of
    // our own, or outside the contents, are left alone.
    void Evict(const std::uint8_t* bytes, std::size_t count) const;

  private:
    void Swap(FileContents& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(unmap_, other.unmap_);
        std::swap(block_, other.block_);
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Unmap unmap_ = nullptr;
    std::unique_ptr<std::uint8_t[]> block_;
};

// The whole file at `path` (a code page 936 text, as every path of the program). False,
// leaving `contents` empty, when the path names no regular file that can be opened and
// read completely, or when the file is larger than `max_size` bytes. An empty file gives
// true and no bytes.
bool ReadFileContents(std::string_view path, std::uint64_t max_size, FileContents& contents);

}  // namespace miravue::platform
