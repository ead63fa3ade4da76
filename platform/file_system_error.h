#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quillomar {

// A file-system call that failed, with the path and the system's reason. Every errno and every
// std::filesystem::filesystem_error that reaches a user is turned into one of these here, so the
// sentence is always built the same way, with the paths' control characters escaped
// (text::escapingControls):
//   "Could not write /media/x/IMG_1.jpg: No space left on device."
class FileSystemError : public std::runtime_error {
public:
    enum class Operation { open, read, write, create, remove, move, list, inspect, flush };

    FileSystemError(Operation operation, std::filesystem::path path, int errorNumber);
    // For a move: "Could not move <path> to <other>: <reason>."
    FileSystemError(Operation operation, std::filesystem::path path, std::filesystem::path other, int errorNumber);

    // Takes the reason from the current errno.
    static FileSystemError fromErrno(Operation operation, std::filesystem::path path);
    static FileSystemError from(Operation operation, const std::filesystem::filesystem_error& error);

    Operation operation() const { return operation_; }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& otherPath() const { return other_; }
    int errorNumber() const { return errorNumber_; }

    static const char* verb(Operation operation);

private:
    Operation operation_;
    std::filesystem::path path_;
    std::filesystem::path other_;
    int errorNumber_;
};

// Throws FileSystemError::fromErrno when `result` is -1; returns `result` otherwise.
long checkSystemCall(long result, FileSystemError::Operation operation, const std::filesystem::path& path);

} // namespace quillomar
