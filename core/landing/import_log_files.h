#pragma once

#include "platform/mount_table.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

// The import log's file beside SQLite: the file system it lives on, and moving a damaged log out
// of the way. Internal to the core library.
namespace quillomar::importLogFiles {

// The companions SQLite keeps beside a database file, by the suffix added to its name.
inline constexpr const char* companionSuffixes[] = {"-wal", "-shm", "-journal"};

// The type of the network file system that holds `folder` ("nfs4", "cifs", "fuse.sshfs", …), or
// absent for a local one or when it cannot be told. Write-ahead logging needs memory shared by
// every program that opens the log, which a network file system cannot give across computers.
std::optional<std::string> networkFileSystem(const std::filesystem::path& folder, const MountTable& mounts);

// Moves the damaged database `file`, and each companion of it that exists, to a dated name beside
// it that nothing holds yet, "<stem>.damaged-<YYYY-MM-DD-HHMMSS><extension>" in local time at
// `when` ("-2", "-3", … before the extension when taken), and flushes the folder. The companions
// go first, so that a new log made at `file` never meets the old one's write-ahead log or
// journal. Nothing is removed or replaced. Returns the new path of `file`. Throws
// FileSystemError.
std::filesystem::path setAside(const std::filesystem::path& file, std::time_t when);

} // namespace quillomar::importLogFiles
