#include "core/landing/import_log.h"

#include "core/landing/import_log_schema.h"
#include "core/landing/landed_file_row.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace quillomar {

namespace fs = std::filesystem;

// ---- errors

ImportLogError::ImportLogError(Code code, DevicePath path, std::string message)
    : std::runtime_error(code == Code::alreadyLanded
                             ? text::escapingControls(path.description()) + " is already recorded as landed."
                             : "The import log could not be updated (" + message + ")."),
      code_(code), path_(std::move(path)), message_(std::move(message)) {}

ImportLogError ImportLogError::alreadyLanded(DevicePath path) {
    return ImportLogError(Code::alreadyLanded, std::move(path), {});
}

ImportLogError ImportLogError::storage(std::string message) {
    return ImportLogError(Code::storage, {}, std::move(message));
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
    explicit Connection(const std::string& file)
        : database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX) {}
    std::mutex mutex;
    SQLite::Database database; // guarded by mutex
};

namespace {

auto logger() { return log::category("ImportLog"); }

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

// Runs `body` and turns whatever it throws, but an ImportLogError, into ImportLogError::storage.
template <class Body>
auto storageErrors(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const ImportLogError&) {
        throw;
    } catch (const std::exception& error) {
        throw ImportLogError::storage(error.what());
    }
}

} // namespace

ImportLog::ImportLog(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
ImportLog::ImportLog(ImportLog&&) noexcept = default;
ImportLog& ImportLog::operator=(ImportLog&&) noexcept = default;
ImportLog::~ImportLog() = default;

ImportLog ImportLog::open(const fs::path& file) {
    const fs::path path = fs::absolute(file);
    try {
        fs::create_directories(path.parent_path());
    } catch (const fs::filesystem_error& error) {
        throw FileSystemError::from(FileSystemError::Operation::create, error);
    }
    // SQLite's own messages ("file is not a database") do not say which file they mean.
    try {
        auto connection = std::make_unique<Connection>(path.string());
        connection->database.exec("PRAGMA foreign_keys = ON");
        ImportLogSchema::migrate(connection->database);
        return ImportLog(std::move(connection));
    } catch (const std::exception& error) {
        throw ImportLogError::storage(text::escapingControls(path.string()) + ": " + error.what());
    }
}

ImportLog ImportLog::inMemory() {
    return storageErrors([] {
        auto connection = std::make_unique<Connection>(":memory:");
        connection->database.exec("PRAGMA foreign_keys = ON");
        ImportLogSchema::migrate(connection->database);
        return ImportLog(std::move(connection));
    });
}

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
        if (home.empty()) throw ImportLogError::storage("no home folder was found for the import log");
        dataHome = home / ".local" / "share";
    }
    return dataHome / "Quillomar" / "import-log.sqlite";
}

void ImportLog::record(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    try {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(database, "INSERT INTO landed_file (identityKey, device, volume, path, size, "
                                           "modifiedAt, sha256, destination, landedAt) VALUES (:identityKey, "
                                           ":device, :volume, :path, :size, :modifiedAt, :sha256, :destination, "
                                           ":landedAt)");
        bindRow(insert, row);
        insert.exec();
        transaction.commit();
    } catch (const SQLite::Exception& error) {
        if (isConstraintFailure(error)) throw ImportLogError::alreadyLanded(file.identity.path);
        throw ImportLogError::storage(error.what());
    } catch (const std::exception& error) {
        throw ImportLogError::storage(error.what());
    }
    logger()->debug("Recorded landed file");
}

void ImportLog::supersede(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    storageErrors([&] {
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
    return storageErrors([&]() -> std::optional<LandedFile> {
        SQLite::Statement query(connection_->database, "SELECT * FROM landed_file WHERE identityKey = ?");
        query.bind(1, key);
        if (!query.executeStep()) return std::nullopt;
        return readRow(query);
    });
}

bool ImportLog::isLanded(const MediaFileIdentity& identity) { return landedFile(identity).has_value(); }

std::vector<LandedFile> ImportLog::landedFiles(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    return storageErrors([&] {
        SQLite::Statement query(connection_->database,
                                "SELECT * FROM landed_file WHERE device = ? ORDER BY landedAt ASC, path ASC");
        query.bind(1, device.rawValue());
        std::vector<LandedFile> files;
        while (query.executeStep()) files.push_back(readRow(query));
        return files;
    });
}

std::vector<LandedFile> ImportLog::landedFilesAt(const DeviceIdentifier& device, const DevicePath& path) {
    const std::string pathText = path.description();
    std::lock_guard lock(connection_->mutex);
    return storageErrors([&] {
        SQLite::Statement query(connection_->database,
                                "SELECT * FROM landed_file WHERE device = ? AND path = ? ORDER BY landedAt ASC");
        query.bind(1, device.rawValue());
        query.bind(2, pathText);
        std::vector<LandedFile> files;
        while (query.executeStep()) files.push_back(readRow(query));
        return files;
    });
}

std::unordered_set<std::string> ImportLog::landedKeys(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    return storageErrors([&] {
        SQLite::Statement query(connection_->database, "SELECT identityKey FROM landed_file WHERE device = ?");
        query.bind(1, device.rawValue());
        std::unordered_set<std::string> keys;
        while (query.executeStep()) keys.insert(query.getColumn(0).getString());
        return keys;
    });
}

std::int64_t ImportLog::landedCount(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    return storageErrors([&] {
        SQLite::Statement query(connection_->database, "SELECT COUNT(*) FROM landed_file WHERE device = ?");
        query.bind(1, device.rawValue());
        query.executeStep();
        return static_cast<std::int64_t>(query.getColumn(0).getInt64());
    });
}

} // namespace quillomar
