// Opening the import log: choosing its journal, bringing its schema up to date, reading a log on a
// read-only disk as it stands, and setting a damaged log aside.

#include "core/landing/import_log.h"

#include "core/landing/import_log_connection.h"
#include "core/landing/import_log_files.h"
#include "core/landing/import_log_schema.h"
#include "core/landing/landing_files.h"
#include "core/landing/single_file_copy.h"
#include "platform/file_system_error.h"
#include "platform/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

namespace quillomar {

namespace fs = std::filesystem;
using namespace importLogConnection;

namespace {

// The errno of opening `file` for reading, 0 when that works: why SQLite could not open it.
int errnoOfOpening(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// Switches the journal to `mode` ("WAL" or "DELETE") and returns the mode the log has then. A log
// that cannot be written (read-only, on a full disk) keeps its mode and can still be read; its
// first write fails with its own reason. Damage is passed on.
std::string switchJournal(SQLite::Database& database, const std::string& mode) {
    try {
        return firstText(database, ("PRAGMA journal_mode = " + mode).c_str());
    } catch (const std::exception& error) {
        if (causeOf(failureOf(error, database.getHandle())) == Cause::damaged) throw;
        logger()->info("The import log keeps its journal: switching it to {} failed: {}", mode,
                       text::loggable(error.what()));
    }
    return firstText(database, "PRAGMA journal_mode");
}

// Thrown while a log is opened when write-ahead logging turns out not to work where it is: the
// memory it shares through the "-shm" file beside the log cannot be made (a FAT drive, whose
// driver cannot size that file, answers so only once the log is used).
struct NoSharedMemory {
    Failure failure;
};

bool isSharedMemoryFailure(const Failure& failure) {
    switch (failure.extendedCode) {
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_SHMMAP: return true;
    default: return false;
    }
}

// The folders of this process's logs whose shared memory could not be made: their logs keep the
// rollback journal from the start.
class FoldersWithoutSharedMemory {
public:
    static void add(const fs::path& folder) {
        const std::lock_guard lock(mutex());
        folders().insert(folder);
    }
    static bool contains(const fs::path& folder) {
        const std::lock_guard lock(mutex());
        return folders().count(folder) != 0;
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::set<fs::path>& folders() {
        static std::set<fs::path> instance;
        return instance;
    }
};

// Write-ahead logging works only where its shared memory can be made, which a file system may let
// the log switch to and still not provide: the first read in that mode makes it.
void checkWriteAheadLog(SQLite::Database& database) { (void)firstText(database, "SELECT count(*) FROM sqlite_master"); }

// `withoutSharedMemory`: the connection was opened in exclusive locking mode, so that SQLite keeps
// what write-ahead logging shares in its own memory; the log is switched to the rollback journal
// and the connection back to normal locking, which lets its locks go at the next read.
void chooseJournal(ImportLog::OpenOptions const& options, SQLite::Database& database, const fs::path& file,
                   bool withoutSharedMemory, std::string& journalMode) {
    if (withoutSharedMemory) {
        journalMode = switchJournal(database, "DELETE");
        database.exec("PRAGMA locking_mode = NORMAL");
        (void)firstText(database, "SELECT count(*) FROM sqlite_master");
        return;
    }
    if (const auto network = importLogFiles::networkFileSystem(file.parent_path(), options.mounts)) {
        logger()->info("The import log is on a network file system ({}): it keeps the rollback journal, since "
                       "write-ahead logging needs memory shared by every program that opens it",
                       *network);
        journalMode = switchJournal(database, "DELETE");
        return;
    }
    journalMode = switchJournal(database, "WAL");
    if (journalMode == "wal") {
        checkWriteAheadLog(database);
    } else {
        logger()->info("Write-ahead logging cannot run for the import log here: it keeps the {} journal",
                       journalMode);
    }
}

// Whether a write-ahead log with something in it stands beside `path`.
bool hasWriteAheadLog(const fs::path& path) {
    struct stat info {};
    return ::stat((path.string() + "-wal").c_str(), &info) == 0 && info.st_size > 0;
}

// Whether the file at `path` is plainly no database, by its first bytes alone: a file that is not
// empty must begin with SQLite's header, which is 100 bytes long; an empty one must have no
// write-ahead log beside it. Told before SQLite opens it, so
// that neither the file nor the write-ahead log or journal beside it is touched. A file that
// cannot be read is left for SQLite to report.
bool plainlyNoDatabase(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    char header[16] = {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t count = regular ? ::pread(fd, header, sizeof header, 0) : -1;
    ::close(fd);
    if (!regular || count < 0) return false;
    // SQLite takes an empty file for a new database and deletes a write-ahead log beside it: one
    // with something in it is all that is left of the log.
    if (info.st_size == 0) return hasWriteAheadLog(path);
    static constexpr char magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    return info.st_size < 100 || count != static_cast<ssize_t>(sizeof header) ||
           std::memcmp(header, magic, sizeof magic) != 0;
}

// `path` as an SQLite URI, every byte but letters, digits, "-._~" and "/" percent-encoded.
std::string uriOf(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Whether the file system holding `folder` is mounted read-only.
bool onReadOnlyVolume(const fs::path& folder) {
    struct statvfs info {};
    return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

} // namespace

// A log on a volume mounted read-only, which nobody can change: read as it stands, without the
// shared memory that a log in write-ahead-log mode otherwise needs and could not make there.
std::unique_ptr<ImportLog::Connection> ImportLog::connectReadOnly(const fs::path& path, const OpenOptions& options) {
    std::unique_ptr<Connection> connection;
    sqlite3* handle = nullptr;
    try {
        connection = std::make_unique<Connection>(path, uriOf(path) + "?immutable=1",
                                                  SQLite::OPEN_READONLY | SQLite::OPEN_URI | SQLite::OPEN_FULLMUTEX);
        auto& database = connection->database;
        handle = database.getHandle();
        database.setBusyTimeout(static_cast<int>(options.busyTimeout.count()));
        connection->journalMode = firstText(database, "PRAGMA journal_mode");
        std::set<std::string> applied;
        SQLite::Statement query(database, std::string("SELECT identifier FROM ") + ImportLogSchema::bookkeepingTable);
        while (query.executeStep()) applied.insert(query.getColumn(0).getString());
        for (const auto& migration : ImportLogSchema::migrations()) {
            if (applied.count(migration.identifier) == 0)
                throw storageError(Access::open, Failure{SQLITE_READONLY, 0, "its schema is out of date"}, path);
        }
    } catch (const ImportLogError&) {
        throw;
    } catch (const std::exception& error) {
        throw storageError(Access::open, failureOf(error, handle), path);
    }
    logger()->info("The import log's disk is read-only: reading the log as it stands");
    return connection;
}

// Opens the log at `path`, in write-ahead-log mode where that works, else with the rollback
// journal (see connect()).
std::unique_ptr<ImportLog::Connection> ImportLog::connectWithJournal(const fs::path& path, const OpenOptions& options) {
    const fs::path folder = path.parent_path();
    if (FoldersWithoutSharedMemory::contains(folder)) return connect(path, options, true);
    try {
        return connect(path, options, false);
    } catch (const NoSharedMemory& refused) {
        logger()->info("Write-ahead logging does not work for the import log here, its shared memory cannot be "
                       "made ({}, SQLite result {}, system error {}): it keeps the rollback journal",
                       text::loggable(refused.failure.text), refused.failure.extendedCode,
                       refused.failure.systemError);
        FoldersWithoutSharedMemory::add(folder);
        return connect(path, options, true);
    }
}

// Opens the database at `path`, reads it before anything is written (throwing Damaged for damage
// SQLite reports), chooses its journal and brings its schema up to date. Where write-ahead logging
// turns out not to work, throws NoSharedMemory unless `withoutSharedMemory` (see chooseJournal()).
std::unique_ptr<ImportLog::Connection> ImportLog::connect(const fs::path& path, const OpenOptions& options,
                                                          bool withoutSharedMemory) {
    struct stat info {};
    const bool existed = ::stat(path.c_str(), &info) == 0;
    const Access access = !existed || (S_ISREG(info.st_mode) && info.st_size == 0) ? Access::start : Access::open;

    if (existed && plainlyNoDatabase(path)) throw Damaged{Failure{SQLITE_NOTADB, 0, "file is not a database"}};
    std::unique_ptr<Connection> connection;
    try {
        connection = std::make_unique<Connection>(path, path.string());
    } catch (const std::exception& error) {
        Failure failure = failureOf(error, nullptr);
        failure.systemError = errnoOfOpening(path);
        throw storageError(access, failure, path);
    }
    auto& database = connection->database;
    sqlite3* handle = database.getHandle();
    try {
        // Until the file is known sound, closing it must not fold a write-ahead log it had into it.
        struct stat wal {};
        if (::stat((path.string() + "-wal").c_str(), &wal) == 0)
            ::sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        database.setBusyTimeout(static_cast<int>(options.busyTimeout.count()));
        if (withoutSharedMemory) database.exec("PRAGMA locking_mode = EXCLUSIVE");
        if (options.startAnewWhenDamaged) {
            SQLite::Statement check(database, "PRAGMA quick_check");
            std::string first;
            for (bool any = false; check.executeStep(); any = true) {
                if (!any) first = check.getColumn(0).getString();
            }
            if (!first.empty() && first != "ok") throw Damaged{Failure{SQLITE_CORRUPT, 0, "quick_check: " + first}};
        } else {
            (void)firstText(database, "SELECT count(*) FROM sqlite_master");
        }
        chooseJournal(options, database, path, withoutSharedMemory, connection->journalMode);
        database.exec("PRAGMA synchronous = FULL");
        database.exec("PRAGMA foreign_keys = ON");
        ImportLogSchema::migrate(database);
        ::sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    } catch (const Damaged&) {
        throw;
    } catch (const std::exception& error) {
        const Failure failure = failureOf(error, handle);
        if (causeOf(failure) == Cause::damaged) throw Damaged{failure};
        if (!withoutSharedMemory && isSharedMemoryFailure(failure)) throw NoSharedMemory{failure};
        throw storageError(access, failure, path);
    }
    if (!existed) {
        // The new file's name must survive a power cut as the records in it do.
        const fs::path folder = path.parent_path();
        landingFiles::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!directory) throw FileSystemError::fromErrno(FileSystemError::Operation::open, folder);
        if (int error = landingFiles::syncFolder(directory.get()))
            throw FileSystemError(FileSystemError::Operation::flush, folder, error);
    }
    return connection;
}

ImportLog::ImportLog(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
ImportLog::ImportLog(ImportLog&&) noexcept = default;
ImportLog& ImportLog::operator=(ImportLog&&) noexcept = default;
ImportLog::~ImportLog() = default;

ImportLog ImportLog::open(const fs::path& file) { return open(file, OpenOptions{}); }

ImportLog ImportLog::open(const fs::path& file, const OpenOptions& options) {
    const fs::path path = fs::absolute(file);
    SingleFileCopy::createFolder(path.parent_path());
    try {
        return ImportLog(connectWithJournal(path, options));
    } catch (const ImportLogError& error) {
        if (!onReadOnlyVolume(path.parent_path()) || hasWriteAheadLog(path) || !fs::exists(path)) throw;
        try {
            return ImportLog(connectReadOnly(path, options));
        } catch (const ImportLogError&) {
            throw error;
        }
    } catch (const Damaged& damaged) {
        if (!options.startAnewWhenDamaged) throw storageError(Access::open, damaged.failure, path);
        const fs::path aside = importLogFiles::setAside(path, std::time(nullptr));
        logger()->warn("The import log was damaged ({}): set it aside as {} and started a new one",
                       text::loggable(damaged.failure.text), text::loggable(aside.string()));
        try {
            auto connection = connectWithJournal(path, options);
            connection->setAside = aside;
            return ImportLog(std::move(connection));
        } catch (const ImportLogError& error) {
            throw error.afterSettingAside(aside);
        } catch (const Damaged& again) {
            throw storageError(Access::start, again.failure, path).afterSettingAside(aside);
        }
    }
}

ImportLog ImportLog::inMemory() {
    return guarded(nullptr, Access::start, {}, [] {
        auto connection = std::make_unique<Connection>(fs::path(), ":memory:");
        connection->database.exec("PRAGMA foreign_keys = ON");
        ImportLogSchema::migrate(connection->database);
        connection->journalMode = "memory";
        return ImportLog(std::move(connection));
    });
}

const std::optional<fs::path>& ImportLog::damagedLogSetAside() const { return connection_->setAside; }

const std::string& ImportLog::journalMode() const { return connection_->journalMode; }

fs::path ImportLog::defaultPath() {
    fs::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        dataHome = xdg;
    } else {
        fs::path home;
        if (const char* value = std::getenv("HOME"); value != nullptr && fs::path(value).is_absolute()) {
            home = value;
        } else {
            long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
            struct passwd entry {};
            struct passwd* found = nullptr;
            if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
                home = found->pw_dir;
            }
        }
        if (home.empty()) throw ImportLogError::storage(Access::open, Cause::other, "no home folder was found for it");
        dataHome = home / ".local" / "share";
    }
    return dataHome / "Quillomar" / "import-log.sqlite";
}

} // namespace quillomar
