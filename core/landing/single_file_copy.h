#pragma once

#include "core/landing/destination_watch.h"
#include "core/landing/file_stamp.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"
#include "core/media/sentence.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>

namespace quillomar {

// A copy refused by SingleFileCopy itself. what() is the sentence the landed screen lists, with the
// control characters of the name or path it quotes escaped (text::escapingControls).
class CopyError : public SentenceError {
public:
    enum class Code {
        destinationExists,     // "<name> already exists in the destination. Nothing was overwritten."
        destinationNotAFolder, // "<folder> is not a folder."
        sizeMismatch,          // "<name> arrived with <actual> bytes but the phone reported <expected>. ..."
        unsafeName,            // "<name> is not a usable file name. Nothing was written."
        // Refused by the destination drive before anything was written:
        nameNotAllowed, // "<name> cannot be stored on this drive: names there cannot contain ... Nothing was written."
        nameTooLong,    // "<name> has a name too long for this drive: <n> bytes, and it takes at most <max>. ..."
        pathTooLong,    // "The path of <name> in this destination would be <n> bytes long, more than ..."
        fileTooLarge,   // "<name> is 4.8 GB, and this drive cannot hold files over 4 GB. Nothing was written."
        // Another program is copying a file of that name into the folder (it holds the partial file).
        partialInUse, // "<name> is being copied into this folder by another program right now. ..."
        // What stands at the final name after the move is not the file written, or not all of it.
        landedCopyChanged, // "The copy of <name> was changed by another program as it landed. ..."
    };

    // `destination` is the item at the target name: the folder with the file name appended.
    static CopyError destinationExists(std::filesystem::path destination);
    static CopyError destinationNotAFolder(std::filesystem::path folder);
    static CopyError sizeMismatch(std::string name, std::uint64_t expected, std::uint64_t actual);
    // A phone's file name that cannot be a file name here: empty, ".", "..", or holding "/" or NUL.
    static CopyError unsafeName(std::string name);
    // `rule`: why the drive's rules refuse the name ("names there cannot contain ..."); absent when
    // only the drive's answer tells (then "..., which does not accept that name.").
    static CopyError nameNotAllowed(std::string name, std::optional<Sentence> rule);
    static CopyError nameTooLong(std::string name, std::size_t bytes, std::size_t maxBytes);
    // `bytes`: the length of the path the copy would have; `maxBytes`: the longest the system opens.
    static CopyError pathTooLong(std::string name, std::size_t bytes, std::size_t maxBytes);
    static CopyError fileTooLarge(std::string name, std::uint64_t size, std::uint64_t maxSize);
    static CopyError partialInUse(std::string name);
    static CopyError landedCopyChanged(std::string name);

    // Whether the error concerns this one file alone, whatever the files around it do: the drive
    // cannot take its name, its path or its size, or another program is copying it. Nothing was
    // written for it, and it says nothing about the cable or the drive.
    bool concernsThisFileAlone() const;

    Code code() const { return code_; }
    // destinationExists: the item; destinationNotAFolder: the folder; empty otherwise.
    const std::filesystem::path& url() const { return url_; }
    // Every code but destinationExists and destinationNotAFolder: the file name; empty otherwise.
    const std::string& name() const { return name_; }
    // sizeMismatch: the reported size; nameTooLong and pathTooLong: the longest allowed;
    // fileTooLarge: the largest file the drive holds.
    std::uint64_t expected() const { return expected_; }
    // sizeMismatch: the bytes that arrived; nameTooLong and pathTooLong: the length;
    // fileTooLarge: the file's size.
    std::uint64_t actual() const { return actual_; }

    bool operator==(const CopyError& other) const {
        return code_ == other.code_ && url_ == other.url_ && name_ == other.name_ && expected_ == other.expected_ &&
               actual_ == other.actual_;
    }

private:
    CopyError(Code code, Sentence sentence, std::filesystem::path url, std::string name, std::uint64_t expected,
              std::uint64_t actual);
    Code code_;
    std::filesystem::path url_;
    std::string name_;
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
};

// A landed copy.
struct CopyResult {
    std::filesystem::path destination; // the target folder with the file name appended
    std::uint64_t bytesWritten = 0;    // equal to the size the phone reported
    std::string sha256;                // digest of the bytes written, 64 lower-case hex digits
    // What the file system said of the file at its name once it was there, the file written and
    // whole (the same device and inode, the bytes written), before the copy returned.
    std::optional<FileStamp> stamp;

    bool operator==(const CopyResult&) const = default;
};

// Lands one phone file in one folder: streams it into a partial file next to its final place
// (named by partialName) while hashing it, checks the byte count against the size the phone reported,
// flushes it to disk and only then moves it to its name. Keeps nothing between copies.
// Before anything is written it asks the drive what it takes (DestinationFileSystem), so that a
// name, a path or a size the drive cannot hold fails at once. The partial file is held with an
// exclusive lock (flock) while it is written: another program's copy of the same file into the
// same folder is never removed or replaced, and an unlocked partial file is one left by a copy
// that was cut off.
// The bytes are handed to the disk as they arrive, and a file of a mebibyte or more is hashed by
// a Task (on the caller's TaskThreads when it has some in use) while its next chunks are written.
// Given a DestinationWatch, it marks there every step that waits on the destination drive, and
// none of the waits for the phone's bytes.
class SingleFileCopy {
public:
    // Called with the running total of bytes written, once per chunk, on the copying thread.
    using Progress = std::function<void(std::uint64_t bytesWritten)>;

    SingleFileCopy() = default;
    // Copies marking their waits on the drive in `watch` (which may be null). A copier given to a
    // runner marks the runner's own checks of the destination there too.
    explicit SingleFileCopy(std::shared_ptr<DestinationWatch> watch) : watch_(std::move(watch)) {}

    // Where the waits on the drive are marked; null when nowhere.
    DestinationWatch* watch() const { return watch_.get(); }

    static constexpr const char* partialPrefix = ".quillomar-partial-";
    // The longest name, in bytes, that a folder here holds.
    static constexpr std::size_t maxNameBytes = 255;

    // The name of the partial file for a file named `name`: partialPrefix followed by the name
    // when that fits in maxNameBytes, else partialPrefix followed by the 64 lower-case hex digits
    // of the name's SHA-256. Either way it fits whenever `name` does, and the same name always
    // gives the same partial name, so the next copy of a file finds what an earlier one left.
    static std::string partialName(const std::string& name) { return partialName(name, maxNameBytes); }
    // The same for a folder whose names may have at most `nameMax` bytes.
    static std::string partialName(const std::string& name, std::size_t nameMax);

    // The partial file that a failed copy of a file named `name` into `folder` could not remove
    // (the folder stopped letting anything be removed, say), for the user to remove by hand.
    // Absent when none stands there, or when another program holds it: that is its copy.
    static std::optional<std::filesystem::path> leftPartialFile(const std::filesystem::path& folder,
                                                                const std::string& name);

    // Copies `file` from `source` into `folder` inside the destination folder `root` (or into
    // `root` itself), creating the missing folders between the two. `root` and whatever lies
    // above it are never created: a destination that has gone makes the copy fail instead of
    // appearing anew. A symbolic link to a folder counts as a folder. Never replaces anything: an
    // item at the target name, even one that appears during the copy, makes the copy fail. Blocks.
    //
    // Throws:
    // - CopyError::unsafeName when the file's name could leave the folder or is not a name at all
    //   (nothing is created);
    // - CopyError::nameNotAllowed, nameTooLong, pathTooLong or fileTooLarge when the drive cannot
    //   hold the file under its name there (its rules, pathconf, or its answer when the partial
    //   file is made or moved into place: EINVAL, EILSEQ, ENAMETOOLONG, EPERM or ENOENT while a
    //   plain name can still be made in the folder, on any kind of drive); nothing is written,
    //   except that a name refused only by the final move has been copied first (the partial file
    //   is then removed);
    // - CopyError::partialInUse when another program holds the partial file (it is left alone);
    // - CopyError::landedCopyChanged when, after the move, the item at the final name is not the
    //   file written (the same device and inode) with the bytes written (the same size);
    // - CopyError::destinationNotAFolder when `folder` exists and is not a folder;
    // - CopyError::destinationExists when an item stands at the target name (nothing is touched);
    // - CopyError::sizeMismatch when the bytes that arrived differ from file.size;
    // - FileSystemError when the file system fails (ENOENT when `root` does not exist), the
    //   stream's own error when it fails, and CancellationError when `stop` is requested;
    // - std::invalid_argument when `folder` is not `root` or inside it.
    // Once the partial file exists, every failure removes it again (and logs the failure); where
    // it cannot be removed, the failure also logs its path. The size and digest returned are those
    // of the file that stands at the final name when the copy returns.
    CopyResult copy(const MediaFile& file, DeviceSource& source, const std::filesystem::path& root,
                    const std::filesystem::path& folder, const Progress& progress = {},
                    std::stop_token stop = {}) const;
    // The same into `folder` as the destination itself: it must exist already.
    CopyResult copy(const MediaFile& file, DeviceSource& source, const std::filesystem::path& folder,
                    const Progress& progress = {}, std::stop_token stop = {}) const {
        return copy(file, source, folder, folder, progress, std::move(stop));
    }

    // Makes `folder` and its missing parents, each new name flushed into its parent folder so that
    // it survives a power cut as a landed copy does. Throws FileSystemError.
    static void createFolder(const std::filesystem::path& folder);

    // Whether a phone's file name can be used as a name in a folder here.
    static bool isUsableName(const std::string& name);

private:
    std::shared_ptr<DestinationWatch> watch_;
};

// The digest and byte count of some bytes.
struct FileDigest {
    std::string sha256; // 64 lower-case hex digits
    std::uint64_t bytes = 0;

    bool operator==(const FileDigest&) const = default;
};

// SHA-256 of a file here or on the phone, to compare a file already at the destination with the
// phone's. Neither logs.
class FileHasher {
public:
    FileHasher() = delete;

    // Reads the file at `path` (links followed) `chunkSize` bytes at a time. Blocks for the whole
    // read, but never waits on the item itself. Throws FileSystemError when it cannot be opened or
    // read, or is no regular file (a folder: EISDIR; a pipe, socket or device: EINVAL, unread),
    // and CancellationError on stop.
    static FileDigest sha256OfLocalFile(const std::filesystem::path& path, std::size_t chunkSize,
                                        std::stop_token stop = {});

    // Reads the file from `source`, empty chunks included; the reported size plays no part.
    // Blocks. Throws the stream's error unchanged, CancellationError on stop.
    static FileDigest sha256(const MediaFile& file, DeviceSource& source, std::stop_token stop = {});
};

} // namespace quillomar
