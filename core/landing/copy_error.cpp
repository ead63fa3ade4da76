// The errors of a single-file copy and the sentences the user reads for them.

#include "core/landing/single_file_copy.h"

#include "core/landing/byte_amount.h"
#include "core/landing/destination_file_system.h"
#include "platform/text.h"

namespace quillomar {

namespace fs = std::filesystem;

CopyError::CopyError(Code code, std::string sentence, fs::path url, std::string name, std::uint64_t expected,
                     std::uint64_t actual)
    : std::runtime_error(std::move(sentence)), code_(code), url_(std::move(url)), name_(std::move(name)),
      expected_(expected), actual_(actual) {}

CopyError CopyError::destinationExists(fs::path destination) {
    std::string sentence = text::escapingControls(destination.filename().string()) +
                           " already exists in the destination. Nothing was overwritten.";
    return CopyError(Code::destinationExists, std::move(sentence), std::move(destination), {}, 0, 0);
}

CopyError CopyError::destinationNotAFolder(fs::path folder) {
    std::string sentence = text::escapingControls(folder.string()) + " is not a folder.";
    return CopyError(Code::destinationNotAFolder, std::move(sentence), std::move(folder), {}, 0, 0);
}

CopyError CopyError::sizeMismatch(std::string name, std::uint64_t expected, std::uint64_t actual) {
    std::string sentence = text::escapingControls(name) + " arrived with " + std::to_string(actual) +
                           " bytes but the phone reported " + std::to_string(expected) + ". The copy was discarded.";
    return CopyError(Code::sizeMismatch, std::move(sentence), {}, std::move(name), expected, actual);
}

CopyError CopyError::unsafeName(std::string name) {
    std::string sentence = text::escapingControls(name) + " is not a usable file name. Nothing was written.";
    return CopyError(Code::unsafeName, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::nameNotAllowed(std::string name, std::optional<std::string> rule) {
    std::string sentence = text::escapingControls(name) +
                           (rule ? " cannot be stored on this drive: " + *rule + "."
                                 : std::string(" cannot be stored on this drive, which does not accept that name.")) +
                           " Nothing was written.";
    return CopyError(Code::nameNotAllowed, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::nameTooLong(std::string name, std::size_t bytes, std::size_t maxBytes) {
    std::string sentence = text::escapingControls(name) +
                           " has a name too long for this drive: " + std::to_string(bytes) +
                           " bytes, and it takes at most " + std::to_string(maxBytes) + ". Nothing was written.";
    return CopyError(Code::nameTooLong, std::move(sentence), {}, std::move(name), maxBytes, bytes);
}

CopyError CopyError::pathTooLong(std::string name, std::size_t bytes, std::size_t maxBytes) {
    std::string sentence = "The path of " + text::escapingControls(name) + " in this destination would be " +
                           std::to_string(bytes) + " bytes long, more than this computer can open (" +
                           std::to_string(maxBytes) +
                           "). Choose a destination folder higher up on the drive. Nothing was written.";
    return CopyError(Code::pathTooLong, std::move(sentence), {}, std::move(name), maxBytes, bytes);
}

CopyError CopyError::fileTooLarge(std::string name, std::uint64_t size, std::uint64_t maxSize) {
    // FAT's limit, 4 GiB less a byte, is known to people as "4 GB".
    const std::string limit = maxSize == DestinationFileSystem::fatMaxFileSize ? "4 GB" : byteAmount(maxSize);
    std::string sentence = text::escapingControls(name) + " is " + byteAmount(size) +
                           ", and this drive cannot hold files over " + limit + ". Nothing was written.";
    return CopyError(Code::fileTooLarge, std::move(sentence), {}, std::move(name), maxSize, size);
}

CopyError CopyError::partialInUse(std::string name) {
    std::string sentence = text::escapingControls(name) +
                           " is being copied into this folder by another program right now, so it was left alone. "
                           "Try again once that copy has finished.";
    return CopyError(Code::partialInUse, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::landedCopyChanged(std::string name) {
    std::string sentence = "The copy of " + text::escapingControls(name) +
                           " was changed by another program as it landed, so it was not recorded.";
    return CopyError(Code::landedCopyChanged, std::move(sentence), {}, std::move(name), 0, 0);
}

bool CopyError::concernsThisFileAlone() const {
    switch (code_) {
    case Code::nameNotAllowed:
    case Code::nameTooLong:
    case Code::pathTooLong:
    case Code::fileTooLarge:
    case Code::partialInUse: return true;
    default: return false;
    }
}

} // namespace quillomar
