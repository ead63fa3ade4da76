#pragma once

#include "core/landing/landed_file.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillomar {

// A failure of the import log. what() is the user-facing sentence; the phone paths and file paths it
// quotes have their control characters escaped (text::escapingControls).
class ImportLogError : public std::runtime_error {
public:
    enum class Code {
        alreadyLanded, // "<path> is already recorded as landed."
        storage,       // "The import log could not be updated (<message>)."
    };

    static ImportLogError alreadyLanded(DevicePath path);
    // `message` is SQLite's or the file system's own message.
    static ImportLogError storage(std::string message);

    Code code() const { return code_; }
    // alreadyLanded: the phone path; empty otherwise.
    const DevicePath& path() const { return path_; }
    // storage: the wrapped message; empty otherwise.
    const std::string& message() const { return message_; }

    bool operator==(const ImportLogError& other) const {
        return code_ == other.code_ && path_ == other.path_ && message_ == other.message_;
    }

private:
    ImportLogError(Code code, DevicePath path, std::string message);
    Code code_;
    DevicePath path_;
    std::string message_;
};

// The memory of what has crossed: one SQLite file with one row per landed (or verified) file,
// keyed by the file's identity key. Each scan, crossing and free-space run opens its own log and
// drops it when it ends, which closes the database.
//
// All statements of one log run one at a time on its one connection, guarded by a mutex, so any
// thread may call any operation; each call blocks until its statement is done. Values are always
// bound as parameters. A moved-from log must not be used.
class ImportLog {
public:
    // Opens (creating when missing) the database at `file`, first creating its folder and missing
    // parents, with foreign keys on, and brings its schema up to date; an up-to-date file is not
    // changed. Throws FileSystemError when the folder cannot be created, and
    // ImportLogError::storage when the database cannot be opened or migrated; a file that is not
    // an SQLite database is reported so and left exactly as it was.
    static ImportLog open(const std::filesystem::path& file);
    // A private, empty database in memory with the same schema, for throw-away logs.
    static ImportLog inMemory();

    // $XDG_DATA_HOME/Quillomar/import-log.sqlite, or ~/.local/share/Quillomar/import-log.sqlite
    // when XDG_DATA_HOME is unset, empty or relative. Throws ImportLogError::storage when there is
    // no home folder to be found.
    static std::filesystem::path defaultPath();

    ImportLog(ImportLog&&) noexcept;
    ImportLog& operator=(ImportLog&&) noexcept;
    ~ImportLog();

    // Inserts one row in its own transaction. Throws ImportLogError::alreadyLanded with the
    // identity's path when the identity is already recorded (or any other constraint fails);
    // the first record then stays as it was. Throws ImportLogError::storage on other failures.
    void record(const LandedFile& file);

    // Points the existing record of file.identity at a new landed copy: replaces its digest,
    // destination and landed time in one transaction. For a file whose earlier copy is gone and
    // that has landed again. Throws ImportLogError::storage when nothing is recorded under the
    // identity, or on any other failure; the record is then unchanged.
    void supersede(const LandedFile& file);

    // Whether landedFile(identity) finds a record.
    bool isLanded(const MediaFileIdentity& identity);
    // The record under the identity's key, if any.
    std::optional<LandedFile> landedFile(const MediaFileIdentity& identity);
    // Every record of the device (raw text compared exactly), by landed time, then path.
    std::vector<LandedFile> landedFiles(const DeviceIdentifier& device);
    // Every record of the device at this phone path (raw texts compared exactly), whatever its
    // volume, size or date, by landed time.
    std::vector<LandedFile> landedFilesAt(const DeviceIdentifier& device, const DevicePath& path);
    // The identity keys recorded for the device.
    std::unordered_set<std::string> landedKeys(const DeviceIdentifier& device);
    // The number of records of the device.
    std::int64_t landedCount(const DeviceIdentifier& device);

private:
    struct Connection;
    explicit ImportLog(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace quillomar
