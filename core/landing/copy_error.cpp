// The errors of a single-file copy and the sentences the user reads for them.

#include "core/landing/single_file_copy.h"

#include "core/landing/destination_file_system.h"

namespace quillomar {

namespace fs = std::filesystem;

// Each factory fills only the fields its error has: url for the destination errors, name for the
// others. expected and actual are set for size and limit errors; the rest stay empty or zero.
CopyError::CopyError(Code code, Sentence sentence, fs::path url, std::string name, std::uint64_t expected,
                     std::uint64_t actual)
    : SentenceError(std::move(sentence)), code_(code), url_(std::move(url)), name_(std::move(name)),
      expected_(expected), actual_(actual) {}

// The sentence names only the file name, while url keeps the whole destination path.
CopyError CopyError::destinationExists(fs::path destination) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 already exists in the destination. Nothing was overwritten."),
                      {Sentence::text(destination.filename().string())});
    return CopyError(Code::destinationExists, std::move(sentence), std::move(destination), {}, 0, 0);
}

CopyError CopyError::destinationNotAFolder(fs::path folder) {
    // Unlike destinationExists, the sentence shows the folder's whole path.
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is not a folder."), {Sentence::text(folder.string())});
    return CopyError(Code::destinationNotAFolder, std::move(sentence), std::move(folder), {}, 0, 0);
}

// The sentence puts actual (%2) before expected (%3), while the constructor takes expected first.
// Example: the phone reported 5000 and 4096 arrived, so the sentence reads "arrived with 4096
// bytes but the phone reported 5000".
CopyError CopyError::sizeMismatch(std::string name, std::uint64_t expected, std::uint64_t actual) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                        "%1 arrived with %2 bytes but the phone reported %3. The copy was discarded."),
                      {Sentence::text(name), Sentence::figure(actual), Sentence::figure(expected)});
    return CopyError(Code::sizeMismatch, std::move(sentence), {}, std::move(name), expected, actual);
}

CopyError CopyError::unsafeName(std::string name) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is not a usable file name. Nothing was written."),
                      {Sentence::text(name)});
    return CopyError(Code::unsafeName, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::nameNotAllowed(std::string name, std::optional<Sentence> rule) {
    // With a rule, the drive's reason is nested into the sentence as %2; without one, a generic
    // wording names only the file.
    Sentence sentence =
        rule ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 cannot be stored on this drive: %2. Nothing was written."),
                        {Sentence::text(name), Sentence::nested(std::move(*rule))})
             : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "%1 cannot be stored on this drive, which does not accept that name. "
                                          "Nothing was written."),
                        {Sentence::text(name)});
    return CopyError(Code::nameNotAllowed, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::nameTooLong(std::string name, std::size_t bytes, std::size_t maxBytes) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                        "%1 has a name too long for this drive: %2 bytes, and it takes at most %3. "
                                        "Nothing was written."),
                      {Sentence::text(name), Sentence::figure(bytes), Sentence::figure(maxBytes)});
    // For limit errors the limit goes into expected and the measured length into actual. Example:
    // a 300-byte name on a drive taking 255 stores expected 255 and actual 300.
    return CopyError(Code::nameTooLong, std::move(sentence), {}, std::move(name), maxBytes, bytes);
}

CopyError CopyError::pathTooLong(std::string name, std::size_t bytes, std::size_t maxBytes) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                        "The path of %1 in this destination would be %2 bytes long, more than this "
                                        "computer can open (%3). Choose a destination folder higher up on the drive. "
                                        "Nothing was written."),
                      {Sentence::text(name), Sentence::figure(bytes), Sentence::figure(maxBytes)});
    // Same layout as nameTooLong: the limit in expected, the path's byte length in actual.
    return CopyError(Code::pathTooLong, std::move(sentence), {}, std::move(name), maxBytes, bytes);
}

CopyError CopyError::fileTooLarge(std::string name, std::uint64_t size, std::uint64_t maxSize) {
    // FAT's limit, 4 GiB less a byte, is known to people as "4 GB".
    Sentence sentence =
        maxSize == DestinationFileSystem::fatMaxFileSize
            ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                         "%1 is %2, and this drive cannot hold files over 4 GB. Nothing was written."),
                       {Sentence::text(name), Sentence::bytes(size)})
            : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                         "%1 is %2, and this drive cannot hold files over %3. Nothing was written."),
                       {Sentence::text(name), Sentence::bytes(size), Sentence::bytes(maxSize)});
    return CopyError(Code::fileTooLarge, std::move(sentence), {}, std::move(name), maxSize, size);
}

CopyError CopyError::partialInUse(std::string name) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                        "%1 is being copied into this folder by another program right now, so it was "
                                        "left alone. Try again once that copy has finished."),
                      {Sentence::text(name)});
    // Carries only the name; the destination path is not kept.
    return CopyError(Code::partialInUse, std::move(sentence), {}, std::move(name), 0, 0);
}

CopyError CopyError::landedCopyChanged(std::string name) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                        "The copy of %1 was changed by another program as it landed, so it was not "
                                        "recorded."),
                      {Sentence::text(name)});
    return CopyError(Code::landedCopyChanged, std::move(sentence), {}, std::move(name), 0, 0);
}

// True only for these five codes; every other code, including sizeMismatch, destinationExists and
// landedCopyChanged, gives false.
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
