#pragma once

#include "core/landing/landed_file.h"
#include "core/media/sentence.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "platform/mount_table.h"

#include <chrono>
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
// quotes have their control characters escaped (text::escapingControls). SQLite's own text of a
// storage failure is kept in message() and written to the "ImportLog" log; the sentence names the
// cause where SQLite or the system tells it.
class ImportLogError : public SentenceError {
public:
    enum class Code {
        alreadyLanded, // "<path> is already recorded as landed."
        storage,       // a storage failure; its sentence follows access() and cause()
    };

    // What the failing call was doing.
    enum class Access {
        read,  // a query: "The import log could not be read…"
        write, // a record: "The import log could not be saved…"
        open,  // opening an existing log: "The import log could not be opened…"
        start, // making a new log where there was none (or an empty file): "A new import log could
               // not be started…"
    };

    // Why, where SQLite or the system says.
    enum class Cause {
        other,      // the sentence quotes SQLite's or the system's own text
        diskFull,   // "…: the disk holding it is full."
        readOnly,   // "…: <file> cannot be written to."
        busy,       // "…: another program is using it." (after the busy timeout)
        damaged,    // "…: <file> is damaged."
        permission, // "…: permission to use <file> was denied."
        ioError,    // "…: the disk holding it reported an error."
    };

    static ImportLogError alreadyLanded(DevicePath path);
    // A write whose cause is not known: "The import log could not be updated (<message>)."
    // `message` is SQLite's or the file system's own message.
    static ImportLogError storage(std::string message);
    // A storage failure. `file` is the log's file, quoted where the sentence needs it; `message`
    // is SQLite's or the system's own text. Without a cause (other) the sentence quotes it:
    // read: "The import log could not be read (<message>).", write: "The import log could not be
    // updated (<message>).", open and start: "The import log could not be opened (<file>:
    // <message>)."
    static ImportLogError storage(Access access, Cause cause, std::string message, std::filesystem::path file = {});

    // The same failure, after a damaged log was moved to `setAside`: the sentence first says so,
    // "The damaged import log was set aside as <setAside>. " followed by this one's.
    ImportLogError afterSettingAside(std::filesystem::path setAside) const;

    Code code() const { return code_; }
    // alreadyLanded: the phone path; empty otherwise.
    const DevicePath& path() const { return path_; }
    // storage: SQLite's or the system's own text; empty otherwise.
    const std::string& message() const { return message_; }
    // storage: what failed, and why; write and other for alreadyLanded.
    Access access() const { return access_; }
    Cause cause() const { return cause_; }
    // Where a damaged log was set aside before this failure, if it was.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }

    bool operator==(const ImportLogError& other) const {
        return code_ == other.code_ && path_ == other.path_ && message_ == other.message_ &&
               access_ == other.access_ && cause_ == other.cause_ && setAside_ == other.setAside_;
    }

private:
    ImportLogError(Code code, Sentence sentence, DevicePath path, std::string message, Access access, Cause cause,
                   std::filesystem::path file, std::optional<std::filesystem::path> setAside);
    Code code_;
    DevicePath path_;
    std::string message_;
    Access access_;
    Cause cause_;
    std::filesystem::path file_;
    std::optional<std::filesystem::path> setAside_;
};

// The memory of what has crossed: one SQLite file with one row per landed (or verified) file,
// keyed by the file's identity key. Each scan, crossing and free-space run opens its own log and
// drops it when it ends, which closes the database.
//
// All statements of one log run one at a time on its one connection, guarded by a mutex, so any
// thread may call any operation; each call blocks until its statement is done. A statement that
// meets another connection's lock waits up to the busy timeout (defaultBusyTimeout unless the
// opening said otherwise) and then fails with Cause::busy. Reads fail with Access::read ("could
// not be read"), records with Access::write. Values are always bound as parameters. A moved-from
// log must not be used.
class ImportLog {
public:
    // How long a statement waits for another connection's lock (a second window's run, another
    // program) before it fails as busy.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    struct OpenOptions {
        // A file that SQLite finds damaged (not a database, or corrupt, including what
        // PRAGMA quick_check finds) is moved aside with its companion files and a new log is
        // started in its place; damagedLogSetAside() then says where it went. Otherwise such a
        // file is reported (Cause::damaged) and left as it was.
        bool startAnewWhenDamaged = false;
        std::chrono::milliseconds busyTimeout = defaultBusyTimeout;
        // The mounts by which a log on a network file system is known.
        MountTable mounts = MountTable::system();
    };

    // Opens (creating when missing) the database at `file`, first creating its folder and missing
    // parents (each new name flushed into its parent), and brings its schema up to date; an
    // up-to-date file is not changed. A file made here has its name flushed into its folder too.
    //
    // The log is kept in write-ahead-log mode with synchronous=FULL: once record() returns, the row
    // survives a power cut, and each record costs one flush of the write-ahead log. Where that mode
    // cannot run (a log on a network file system, a file system or SQLite build without shared
    // memory, a FAT drive that lets the log switch to it and then cannot make its shared memory) it
    // keeps the rollback journal, with synchronous=FULL too, and says why at info level; a log left
    // in write-ahead-log mode where it cannot run is switched back to the rollback journal.
    // A log that an older run or another program left in either mode opens as it is. On a volume
    // mounted read-only the log is read as it stands (its records fail as Cause::readOnly).
    //
    // Before anything is written, the file is read: damage is found before it could be changed.
    // Throws FileSystemError when the folder cannot be created or a damaged file cannot be moved
    // aside, and ImportLogError::storage (Access::open, or Access::start for a new or empty file)
    // when the database cannot be opened, read or migrated. A damaged file is reported as
    // Cause::damaged and left exactly as it was, unless options.startAnewWhenDamaged.
    static ImportLog open(const std::filesystem::path& file);
    static ImportLog open(const std::filesystem::path& file, const OpenOptions& options);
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

    // Where opening moved a damaged log (OpenOptions::startAnewWhenDamaged) before it started this
    // one: the dated file beside it, "import-log.damaged-<YYYY-MM-DD-HHMMSS>.sqlite" (with
    // "-2", "-3", … before ".sqlite" when that name is taken); absent when nothing was set aside.
    const std::optional<std::filesystem::path>& damagedLogSetAside() const;
    // SQLite's journal mode for this log: "wal", or "delete" (or whatever a log kept) where
    // write-ahead logging cannot run; "memory" for inMemory().
    const std::string& journalMode() const;

private:
    struct Connection;
    explicit ImportLog(std::unique_ptr<Connection> connection);
    static std::unique_ptr<Connection> connectWithJournal(const std::filesystem::path& path,
                                                          const OpenOptions& options);
    static std::unique_ptr<Connection> connect(const std::filesystem::path& path, const OpenOptions& options,
                                               bool withoutSharedMemory);
    static std::unique_ptr<Connection> connectReadOnly(const std::filesystem::path& path, const OpenOptions& options);
    std::unique_ptr<Connection> connection_;
};

} // namespace quillomar
