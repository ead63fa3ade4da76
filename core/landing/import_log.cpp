#include "core/landing/import_log.h"

#include "core/landing/import_log_files.h"
#include "core/landing/import_log_schema.h"
#include "core/landing/landed_file_row.h"
#include "core/landing/landing_files.h"
#include "core/landing/single_file_copy.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace quillomar {

namespace fs = std::filesystem;

// ---- errors

namespace {

using Access = ImportLogError::Access;
using Cause = ImportLogError::Cause;

std::string shown(const fs::path& file) { return text::escapingControls(file.string()); }

std::string sentenceFor(Access access, Cause cause, const std::string& message, const fs::path& file) {
    if (cause == Cause::other) {
        switch (access) {
        case Access::read: return "The import log could not be read (" + message + ").";
        case Access::write: return "The import log could not be updated (" + message + ").";
        case Access::open:
        case Access::start:
            return "The import log could not be opened (" + (file.empty() ? message : shown(file) + ": " + message) +
                   ").";
        }
    }
    std::string sentence;
    switch (access) {
    case Access::read: sentence = "The import log could not be read: "; break;
    case Access::write: sentence = "The import log could not be saved: "; break;
    case Access::open: sentence = "The import log could not be opened: "; break;
    case Access::start: sentence = "A new import log could not be started: "; break;
    }
    const std::string it = file.empty() ? std::string("it") : shown(file);
    switch (cause) {
    case Cause::diskFull: return sentence + "the disk holding it is full.";
    case Cause::readOnly: return sentence + it + " cannot be written to.";
    case Cause::busy: return sentence + "another program is using it.";
    case Cause::damaged: return sentence + it + " is damaged.";
    case Cause::permission: return sentence + "permission to use " + it + " was denied.";
    case Cause::ioError: return sentence + "the disk holding it reported an error.";
    case Cause::other: break;
    }
    return sentence + message + ".";
}

} // namespace

ImportLogError::ImportLogError(Code code, std::string sentence, DevicePath path, std::string message, Access access,
                               Cause cause, fs::path file, std::optional<fs::path> setAside)
    : std::runtime_error(std::move(sentence)), code_(code), path_(std::move(path)), message_(std::move(message)),
      access_(access), cause_(cause), file_(std::move(file)), setAside_(std::move(setAside)) {}

ImportLogError ImportLogError::alreadyLanded(DevicePath path) {
    std::string sentence = text::escapingControls(path.description()) + " is already recorded as landed.";
    return ImportLogError(Code::alreadyLanded, std::move(sentence), std::move(path), {}, Access::write, Cause::other,
                          {}, std::nullopt);
}

ImportLogError ImportLogError::storage(std::string message) {
    return storage(Access::write, Cause::other, std::move(message));
}

ImportLogError ImportLogError::storage(Access access, Cause cause, std::string message, fs::path file) {
    std::string sentence = sentenceFor(access, cause, message, file);
    return ImportLogError(Code::storage, std::move(sentence), {}, std::move(message), access, cause, std::move(file),
                          std::nullopt);
}

ImportLogError ImportLogError::afterSettingAside(fs::path setAside) const {
    std::string sentence = "The damaged import log was set aside as " + shown(setAside) + ". " + what();
    return ImportLogError(code_, std::move(sentence), path_, message_, access_, cause_, file_, std::move(setAside));
}

// ---- rows

LandedFileRow::LandedFileRow(const LandedFile& file)
    : identityKey(file.identity.key()), device(file.identity.device.rawValue()), volume(file.identity.volume),
      path(file.identity.path.description()), size(static_cast<std::int64_t>(file.identity.size)), sha256(file.sha256),
      destination(fs::absolute(file.destination).string()), landedAt(secondsSince1970(file.landedAt)) {
    if (file.identity.modifiedAt) modifiedAt = secondsSince1970(*file.identity.modifiedAt);
}

LandedFile LandedFileRow::landedFile() const {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    MediaFileIdentity identity{DeviceIdentifier(device), volume, DevicePath(std::move(components)),
                               static_cast<std::uint64_t>(size), std::nullopt};
    if (modifiedAt) identity.modifiedAt = instantFromSecondsSince1970(*modifiedAt);
    return LandedFile{std::move(identity), sha256, fs::path(destination), instantFromSecondsSince1970(landedAt)};
}

// ---- schema

const std::vector<ImportLogSchema::Migration>& ImportLogSchema::migrations() {
    static const std::vector<Migration> all{
        {"v1_landed_file",
         {"CREATE TABLE landed_file (id INTEGER PRIMARY KEY AUTOINCREMENT, identityKey TEXT NOT NULL UNIQUE, "
          "device TEXT NOT NULL, volume TEXT, path TEXT NOT NULL, size INTEGER NOT NULL, modifiedAt DOUBLE, "
          "sha256 TEXT NOT NULL, destination TEXT NOT NULL, landedAt DOUBLE NOT NULL)",
          "CREATE INDEX landed_file_device_path ON landed_file (device, path)"}},
    };
    return all;
}

void ImportLogSchema::migrate(SQLite::Database& database) {
    database.exec(std::string("CREATE TABLE IF NOT EXISTS ") + bookkeepingTable +
                  " (identifier TEXT NOT NULL PRIMARY KEY)");
    std::set<std::string> applied;
    {
        SQLite::Statement query(database, std::string("SELECT identifier FROM ") + bookkeepingTable);
        while (query.executeStep()) applied.insert(query.getColumn(0).getString());
    }
    for (const auto& migration : migrations()) {
        if (applied.count(migration.identifier) != 0) continue;
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        database.exec("PRAGMA defer_foreign_keys = ON");
        for (const auto& statement : migration.statements) database.exec(statement);
        SQLite::Statement insert(database, std::string("INSERT INTO ") + bookkeepingTable + " (identifier) VALUES (?)");
        insert.bind(1, migration.identifier);
        insert.exec();
        SQLite::Statement check(database, "PRAGMA foreign_key_check");
        if (check.executeStep()) throw std::runtime_error("migration " + migration.identifier + " broke a foreign key");
        transaction.commit();
    }
}

// ---- the log

struct ImportLog::Connection {
    Connection(fs::path path, const std::string& name,
               int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX)
        : file(std::move(path)), database(name, flags) {}
    std::mutex mutex;
    const fs::path file;        // empty in memory
    SQLite::Database database;  // guarded by mutex
    std::optional<fs::path> setAside;
    std::string journalMode;
};

namespace {

auto logger() { return log::category("ImportLog"); }

const char* describe(Access access) {
    switch (access) {
    case Access::read: return "Reading the import log";
    case Access::write: return "Writing to the import log";
    case Access::open: return "Opening the import log";
    case Access::start: return "Starting the import log";
    }
    return "Using the import log";
}

// What SQLite (or the code around it) said when a statement failed.
struct Failure {
    int extendedCode = 0; // SQLite's extended result code; 0 when the failure is not SQLite's
    int systemError = 0;  // the errno behind it, when SQLite saw one
    std::string text;
};

// Taken at once where the failure is caught, before anything else runs on the connection.
Failure failureOf(const std::exception& error, sqlite3* handle) {
    Failure failure{0, 0, error.what()};
    if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error)) {
        failure.extendedCode =
            sqlite->getExtendedErrorCode() > 0 ? sqlite->getExtendedErrorCode() : std::max(sqlite->getErrorCode(), 0);
        if (handle != nullptr) failure.systemError = ::sqlite3_system_errno(handle);
    }
    return failure;
}

Cause causeOf(const Failure& failure) {
    const int primary = failure.extendedCode & 0xff;
    switch (primary) {
    case SQLITE_FULL: return Cause::diskFull;
    case SQLITE_READONLY: return Cause::readOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Cause::busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Cause::damaged;
    case SQLITE_PERM:
    case SQLITE_AUTH: return Cause::permission;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        switch (failure.systemError) {
        case ENOSPC:
        case EDQUOT: return Cause::diskFull;
        case EROFS: return Cause::readOnly;
        case EACCES:
        case EPERM: return Cause::permission;
        default: break;
        }
        return primary == SQLITE_IOERR ? Cause::ioError : Cause::other;
    default: return Cause::other;
    }
}

// The error a caller gets for `failure`; SQLite's own words go to the log.
ImportLogError storageError(Access access, const Failure& failure, const fs::path& file) {
    logger()->error("{} failed: {} (SQLite result {}, system error {})", describe(access), text::loggable(failure.text),
                    failure.extendedCode, failure.systemError);
    return ImportLogError::storage(access, causeOf(failure), failure.text, file);
}

// Thrown while a log is opened when SQLite finds the file damaged.
struct Damaged {
    Failure failure;
};

bool isConstraintFailure(const SQLite::Exception& error) {
    return (error.getErrorCode() & 0xff) == SQLITE_CONSTRAINT ||
           (error.getExtendedErrorCode() & 0xff) == SQLITE_CONSTRAINT;
}

std::string text(SQLite::Statement& row, const char* column) {
    const SQLite::Column value = row.getColumn(column);
    if (value.getType() != SQLite::TEXT) throw std::runtime_error(std::string("the column ") + column + " is not text");
    return value.getString();
}

std::optional<std::string> optionalText(SQLite::Statement& row, const char* column) {
    if (row.getColumn(column).isNull()) return std::nullopt;
    return text(row, column);
}

double number(SQLite::Statement& row, const char* column) {
    const SQLite::Column value = row.getColumn(column);
    if (value.getType() != SQLite::FLOAT && value.getType() != SQLite::INTEGER)
        throw std::runtime_error(std::string("the column ") + column + " is not a number");
    return value.getDouble();
}

LandedFile readRow(SQLite::Statement& row) {
    LandedFileRow record;
    record.device = text(row, "device");
    record.volume = optionalText(row, "volume");
    record.path = text(row, "path");
    const SQLite::Column size = row.getColumn("size");
    if (size.getType() != SQLite::INTEGER) throw std::runtime_error("the column size is not an integer");
    record.size = size.getInt64();
    if (!row.getColumn("modifiedAt").isNull()) record.modifiedAt = number(row, "modifiedAt");
    record.sha256 = text(row, "sha256");
    record.destination = text(row, "destination");
    record.landedAt = number(row, "landedAt");
    return record.landedFile();
}

void bindRow(SQLite::Statement& insert, const LandedFileRow& row) {
    insert.bind(":identityKey", row.identityKey);
    insert.bind(":device", row.device);
    if (row.volume)
        insert.bind(":volume", *row.volume);
    else
        insert.bind(":volume");
    insert.bind(":path", row.path);
    insert.bind(":size", static_cast<int64_t>(row.size));
    if (row.modifiedAt)
        insert.bind(":modifiedAt", *row.modifiedAt);
    else
        insert.bind(":modifiedAt");
    insert.bind(":sha256", row.sha256);
    insert.bind(":destination", row.destination);
    insert.bind(":landedAt", row.landedAt);
}

// The first column of the first row of `sql`; empty without a row.
std::string firstText(SQLite::Database& database, const char* sql) {
    SQLite::Statement query(database, sql);
    if (!query.executeStep()) return {};
    return query.getColumn(0).getString();
}

// Runs `body` on the connection and turns whatever it throws, but an ImportLogError, into
// ImportLogError::storage for `access`.
template <class Body>
auto guarded(sqlite3* handle, Access access, const fs::path& file, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const ImportLogError&) {
        throw;
    } catch (const std::exception& error) {
        throw storageError(access, failureOf(error, handle), file);
    }
}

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

void chooseJournal(ImportLog::OpenOptions const& options, SQLite::Database& database, const fs::path& file,
                   std::string& journalMode) {
    if (const auto network = importLogFiles::networkFileSystem(file.parent_path(), options.mounts)) {
        logger()->info("The import log is on a network file system ({}): it keeps the rollback journal, since "
                       "write-ahead logging needs memory shared by every program that opens it",
                       *network);
        journalMode = switchJournal(database, "DELETE");
        return;
    }
    journalMode = switchJournal(database, "WAL");
    if (journalMode != "wal") {
        logger()->info("Write-ahead logging cannot run for the import log here (no shared memory): it keeps the "
                       "{} journal",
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

// Opens the database at `path`, reads it before anything is written (throwing Damaged for damage
// SQLite reports), chooses its journal and brings its schema up to date.
std::unique_ptr<ImportLog::Connection> ImportLog::connect(const fs::path& path, const OpenOptions& options) {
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
        chooseJournal(options, database, path, connection->journalMode);
        database.exec("PRAGMA synchronous = FULL");
        database.exec("PRAGMA foreign_keys = ON");
        ImportLogSchema::migrate(database);
        ::sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    } catch (const Damaged&) {
        throw;
    } catch (const std::exception& error) {
        const Failure failure = failureOf(error, handle);
        if (causeOf(failure) == Cause::damaged) throw Damaged{failure};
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
        return ImportLog(connect(path, options));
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
            auto connection = connect(path, options);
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

void ImportLog::record(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    guarded(database.getHandle(), Access::write, connection_->file, [&] {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        try {
            SQLite::Statement insert(database, "INSERT INTO landed_file (identityKey, device, volume, path, size, "
                                               "modifiedAt, sha256, destination, landedAt) VALUES (:identityKey, "
                                               ":device, :volume, :path, :size, :modifiedAt, :sha256, :destination, "
                                               ":landedAt)");
            bindRow(insert, row);
            insert.exec();
            transaction.commit();
        } catch (const SQLite::Exception& error) {
            if (isConstraintFailure(error)) throw ImportLogError::alreadyLanded(file.identity.path);
            // Taken before the transaction is rolled back, which may change what SQLite reports.
            throw storageError(Access::write, failureOf(error, database.getHandle()), connection_->file);
        }
    });
    logger()->debug("Recorded landed file");
}

void ImportLog::supersede(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    guarded(database.getHandle(), Access::write, connection_->file, [&] {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement update(database, "UPDATE landed_file SET sha256 = :sha256, destination = :destination, "
                                           "landedAt = :landedAt WHERE identityKey = :identityKey");
        update.bind(":sha256", row.sha256);
        update.bind(":destination", row.destination);
        update.bind(":landedAt", row.landedAt);
        update.bind(":identityKey", row.identityKey);
        if (update.exec() == 0)
            throw ImportLogError::storage(text::escapingControls(file.identity.path.description()) +
                                          " has no record to replace");
        transaction.commit();
    });
    logger()->info("Recorded a landed file again at its new place");
}

std::optional<LandedFile> ImportLog::landedFile(const MediaFileIdentity& identity) {
    const std::string key = identity.key();
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&]() -> std::optional<LandedFile> {
        SQLite::Statement query(database, "SELECT * FROM landed_file WHERE identityKey = ?");
        query.bind(1, key);
        if (!query.executeStep()) return std::nullopt;
        return readRow(query);
    });
}

bool ImportLog::isLanded(const MediaFileIdentity& identity) { return landedFile(identity).has_value(); }

std::vector<LandedFile> ImportLog::landedFiles(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&] {
        SQLite::Statement query(database, "SELECT * FROM landed_file WHERE device = ? ORDER BY landedAt ASC, path ASC");
        query.bind(1, device.rawValue());
        std::vector<LandedFile> files;
        while (query.executeStep()) files.push_back(readRow(query));
        return files;
    });
}

std::vector<LandedFile> ImportLog::landedFilesAt(const DeviceIdentifier& device, const DevicePath& path) {
    const std::string pathText = path.description();
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&] {
        SQLite::Statement query(database, "SELECT * FROM landed_file WHERE device = ? AND path = ? ORDER BY landedAt ASC");
        query.bind(1, device.rawValue());
        query.bind(2, pathText);
        std::vector<LandedFile> files;
        while (query.executeStep()) files.push_back(readRow(query));
        return files;
    });
}

std::unordered_set<std::string> ImportLog::landedKeys(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&] {
        SQLite::Statement query(database, "SELECT identityKey FROM landed_file WHERE device = ?");
        query.bind(1, device.rawValue());
        std::unordered_set<std::string> keys;
        while (query.executeStep()) keys.insert(query.getColumn(0).getString());
        return keys;
    });
}

std::int64_t ImportLog::landedCount(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&] {
        SQLite::Statement query(database, "SELECT COUNT(*) FROM landed_file WHERE device = ?");
        query.bind(1, device.rawValue());
        query.executeStep();
        return static_cast<std::int64_t>(query.getColumn(0).getInt64());
    });
}

} // namespace quillomar
