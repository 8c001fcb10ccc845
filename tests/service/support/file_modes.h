#pragma once
// Test helper: the permission bits of a file or folder, and a umask that lets everything
// through for a test's life, so that what is asserted is the service's doing, not the mask's.

#include <sys/stat.h>

#include <filesystem>

namespace miravue::player_service {

// The rwx bits for owner, group and others; -1 when the path is not there.
inline int ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

class OpenUmask {
  public:
    OpenUmask() : saved_(::umask(0)) {}
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;
    ~OpenUmask() { ::umask(saved_); }

  private:
    mode_t saved_;
};

}  // namespace miravue::player_service
