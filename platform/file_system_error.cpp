/*
 * Builds each FileSystemError's message once, in the constructor, from the operation's verb, the
 * escaped path or paths, and the system's text for the error number. The factories differ only in
 * where the number and the paths come from.
 */
#include "platform/file_system_error.h"

#include "platform/text.h"

#include <cerrno>
#include <system_error>

namespace quillomar {

namespace {

std::string reason(int errorNumber) {
    std::string text = std::generic_category().message(errorNumber);
    // An empty message from the category still gives a reason, of the form "error <number>".
    return text.empty() ? "error " + std::to_string(errorNumber) : text;
}

std::string sentence(FileSystemError::Operation operation, const std::filesystem::path& path,
                     const std::filesystem::path& other, int errorNumber) {
    std::string out =
        std::string("Could not ") + FileSystemError::verb(operation) + " " + text::escapingControls(path.string());
    // The second path appears only when it is non-empty; the one-path constructor passes an empty
    // one, so its sentence never contains " to ".
    if (!other.empty()) out += " to " + text::escapingControls(other.string());
    return out + ": " + reason(errorNumber) + ".";
}

} // namespace

FileSystemError::FileSystemError(Operation operation, std::filesystem::path path, int errorNumber)
    : FileSystemError(operation, std::move(path), {}, errorNumber) {}

FileSystemError::FileSystemError(Operation operation, std::filesystem::path path, std::filesystem::path other,
                                 int errorNumber)
    : std::runtime_error(sentence(operation, path, other, errorNumber)), operation_(operation), path_(std::move(path)),
      other_(std::move(other)), errorNumber_(errorNumber) {}

FileSystemError FileSystemError::fromErrno(Operation operation, std::filesystem::path path) {
    // errno is read here, so fromErrno must be called before any other call that may change it.
    return FileSystemError(operation, std::move(path), errno);
}

FileSystemError FileSystemError::from(Operation operation, const std::filesystem::filesystem_error& error) {
    // path2 is empty for a single-path filesystem_error, which gives the one-path sentence.
    return FileSystemError(operation, error.path1(), error.path2(), error.code().value());
}

const char* FileSystemError::verb(Operation operation) {
    switch (operation) {
    case Operation::open: return "open";
    case Operation::read: return "read";
    case Operation::write: return "write";
    case Operation::create: return "create";
    case Operation::remove: return "remove";
    case Operation::move: return "move";
    case Operation::list: return "list";
    case Operation::inspect: return "look at";
    case Operation::flush: return "save";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "use";
}

long checkSystemCall(long result, FileSystemError::Operation operation, const std::filesystem::path& path) {
    if (result == -1) throw FileSystemError::fromErrno(operation, path);
    return result;
}

} // namespace quillomar
