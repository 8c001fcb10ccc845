#pragma once
// Files and folders only their owner may read: whatever the service writes (its secret for the
// login, the history, resume data, the log) is the user's alone.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace miravue::player_service {

// Creates the file with `text` only when there is none yet (readable and writable by its owner
// alone, in a folder made for the owner alone). False when the file was there already or could
// not be made; `error` says why in the second case.
bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error);

// The file's text when it is at most `limit` bytes and, where the system has owners and modes,
// belongs to this user and is readable by nobody else. Nullopt otherwise.
std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit);

// Writes `data` over the file, which ends up its owner's alone whatever mode it had before and
// whatever the process's umask.
bool WritePrivateFile(const std::filesystem::path& path, const std::vector<char>& data);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for appending, made its owner's alone when it is new (one that is there
// already, which the user named, keeps its mode). Null when it cannot be opened.
FileHandle AppendToPrivateFile(const std::filesystem::path& path);

// Makes `folder` and any missing folder above it, each one its owner's alone; folders that are
// there already are left as they are. False, with `error` set, when one cannot be made.
bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error);

// A folder the service made itself (never one the user named) that is there with a wider mode,
// from an older version or another program, is narrowed to its owner. Only a real folder of
// this user's: a link or another user's folder is left alone.
void NarrowOwnFolder(const std::filesystem::path& folder);

// Everything the process creates from now on without a mode of its own, the torrent engine's
// downloads among them, is its owner's alone.
void KeepNewFilesPrivate();

// Renames `from` to `to` unless something is at `to` already: nothing is overwritten.
bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace miravue::player_service
