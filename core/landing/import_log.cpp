// The import log's records: writing one, replacing one, and the lookups.

#include "core/landing/import_log.h"

#include "core/landing/import_log_connection.h"
#include "core/landing/landed_file_row.h"
#include "platform/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <mutex>

namespace quillomar {

namespace fs = std::filesystem;
using namespace importLogConnection;

namespace {

// SQLite keeps the primary result code in the low byte, so masking also matches extended codes:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, which is SQLITE_CONSTRAINT. Both the
// plain and the extended code are checked, since either one may carry the extended value.
bool isConstraintFailure(const SQLite::Exception& error) {
    return (error.getErrorCode() & 0xff) == SQLITE_CONSTRAINT ||
           (error.getExtendedErrorCode() & 0xff) == SQLITE_CONSTRAINT;
}

// Rejects every other storage class, NULL included, instead of letting SQLite convert it. Inside
// guarded, the runtime_error becomes a storage error for Access::read.
std::string text(SQLite::Statement& row, const char* column) {
    const SQLite::Column value = row.getColumn(column);
    if (value.getType() != SQLite::TEXT) throw std::runtime_error(std::string("the column ") + column + " is not text");
    return value.getString();
}

// Only NULL maps to nullopt. Any other value that is not text still throws through text().
std::optional<std::string> optionalText(SQLite::Statement& row, const char* column) {
    if (row.getColumn(column).isNull()) return std::nullopt;
    return text(row, column);
}

// Accepts integer as well as real storage, so a time stored as the integer 1700 reads back as
// 1700.0.
double number(SQLite::Statement& row, const char* column) {
    const SQLite::Column value = row.getColumn(column);
    if (value.getType() != SQLite::FLOAT && value.getType() != SQLite::INTEGER)
        throw std::runtime_error(std::string("the column ") + column + " is not a number");
    return value.getDouble();
}

// Columns are read by name, so the column order of SELECT * does not matter. The size must be
// stored as an integer, and a NULL modifiedAt leaves that field as LandedFileRow built it. The
// identityKey column is not read here; landedFile() builds the result from the columns that are.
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

// The one-argument bind binds SQL NULL, so an absent volume or modifiedAt is stored as NULL rather
// than as an empty value.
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

} // namespace

// The row is converted before the mutex is taken, so the conversion does not hold up other
// callers. An IMMEDIATE transaction takes the write lock at BEGIN, so a competing writer makes
// this call wait, or fail as busy, before anything is inserted.
void ImportLog::record(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    guarded(database.getHandle(), Access::write, connection_->file, [&] {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        // Failures are classified here, while the transaction is still open. Any exception that
        // leaves this block leaves the transaction uncommitted, and its destructor rolls it back.
        try {
            {
                // The inner scope ends Kept before the commit, so the kept statement is reset and
                // its bindings cleared before the transaction commits.
                const Kept insert(
                    connection_->insert, database,
                    "INSERT INTO landed_file (identityKey, device, volume, path, size, modifiedAt, sha256, "
                    "destination, landedAt) VALUES (:identityKey, :device, :volume, :path, :size, "
                    ":modifiedAt, :sha256, :destination, :landedAt)");
                bindRow(*insert, row);
                insert->exec();
            }
            transaction.commit();
        } catch (const SQLite::Exception& error) {
            // Every constraint failure is reported as already landed, not only a duplicate key.
            // Being an ImportLogError, it passes through guarded unchanged.
            if (isConstraintFailure(error)) throw ImportLogError::alreadyLanded(file.identity.path);
            // Taken before the transaction is rolled back, which may change what SQLite reports.
            throw storageError(Access::write, failureOf(error, database.getHandle()), connection_->file);
        }
    });
    logger()->debug("Recorded landed file");
}

// Only the digest, destination and landed time are replaced. The device, volume, path, size and
// modification time of the existing row stay as they were.
void ImportLog::supersede(const LandedFile& file) {
    const LandedFileRow row(file);
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    guarded(database.getHandle(), Access::write, connection_->file, [&] {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        {
            const Kept update(connection_->supersede, database,
                              "UPDATE landed_file SET sha256 = :sha256, destination = :destination, landedAt = "
                              ":landedAt WHERE identityKey = :identityKey");
            update->bind(":sha256", row.sha256);
            update->bind(":destination", row.destination);
            update->bind(":landedAt", row.landedAt);
            update->bind(":identityKey", row.identityKey);
            // exec() returns the number of changed rows, so 0 means no row has this identityKey.
            // The throw happens before the commit, so the transaction rolls back, and guarded
            // passes the ImportLogError on unchanged. The path is escaped because it comes from
            // the phone.
            if (update->exec() == 0)
                throw ImportLogError::storage(text::escapingControls(file.identity.path.description()) +
                                              " has no record to replace");
        }
        transaction.commit();
    });
    logger()->info("Recorded a landed file again at its new place");
}

// The key is computed before the mutex is taken, so only the lookup itself runs under the lock.
std::optional<LandedFile> ImportLog::landedFile(const MediaFileIdentity& identity) {
    const std::string key = identity.key();
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&]() -> std::optional<LandedFile> {
        const Kept query(connection_->byKey, database, "SELECT * FROM landed_file WHERE identityKey = ?");
        query->bind(1, key);
        // Only the first matching row is read. When Kept ends, it resets the statement, so no read
        // stays open on the connection after this call.
        if (!query->executeStep()) return std::nullopt;
        return readRow(*query);
    });
}

// The whole row is fetched and converted, so a row with unexpected column types throws as a read
// failure instead of returning false.
bool ImportLog::isLanded(const MediaFileIdentity& identity) { return landedFile(identity).has_value(); }

std::vector<LandedFile> ImportLog::landedFiles(const DeviceIdentifier& device) {
    std::lock_guard lock(connection_->mutex);
    auto& database = connection_->database;
    return guarded(database.getHandle(), Access::read, connection_->file, [&] {
        // Unlike the per-file lookups, this query is prepared on each call and finalized on
        // return. Ordering by path after landedAt gives rows with the same landed time a fixed
        // order.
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
        const Kept query(connection_->atPath, database,
                         "SELECT * FROM landed_file WHERE device = ? AND path = ? ORDER BY landedAt ASC");
        query->bind(1, device.rawValue());
        query->bind(2, pathText);
        std::vector<LandedFile> files;
        while (query->executeStep()) files.push_back(readRow(*query));
        return files;
    });
}

// Only the key column is read, and the set collapses any repeated keys.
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
        // COUNT(*) always yields exactly one row, so the step result is not checked; a device with
        // no records gives 0.
        query.executeStep();
        return static_cast<std::int64_t>(query.getColumn(0).getInt64());
    });
}

} // namespace quillomar
