// The import log's rows and its schema.

#include "core/landing/import_log_schema.h"

#include "core/landing/landed_file_row.h"
#include "platform/instant.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <set>
#include <stdexcept>

namespace quillomar {

namespace fs = std::filesystem;

// ---- rows

LandedFileRow::LandedFileRow(const LandedFile& file)
    : identityKey(file.identity.key()), device(file.identity.device.rawValue()), volume(file.identity.volume),
      path(file.identity.path.description()), size(static_cast<std::int64_t>(file.identity.size)), sha256(file.sha256),
      destination(fs::absolute(file.destination).string()), landedAt(secondsSince1970(file.landedAt)) {
    // When the identity has no modification time, modifiedAt stays absent and the nullable column
    // holds NULL.
    if (file.identity.modifiedAt) modifiedAt = secondsSince1970(*file.identity.modifiedAt);
}

// The stored path is split at every "/": "DCIM/Camera/a.jpg" gives three components, "a//b" gives
// "a", "" and "b", and an empty path gives one empty component.
LandedFile LandedFileRow::landedFile() const {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The size's bit pattern is cast back to unsigned. The time is filled in below only if the row
    // has one.
    MediaFileIdentity identity{DeviceIdentifier(device), volume, DevicePath(std::move(components)),
                               static_cast<std::uint64_t>(size), std::nullopt};
    if (modifiedAt) identity.modifiedAt = instantFromSecondsSince1970(*modifiedAt);
    return LandedFile{std::move(identity), sha256, fs::path(destination), instantFromSecondsSince1970(landedAt)};
}

// ---- schema

const std::vector<ImportLogSchema::Migration>& ImportLogSchema::migrations() {
    // Built once and kept in application order. An identifier, once recorded in a file, marks its
    // statements as done there.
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
    // The bookkeeping table is made first, so that reading it below also works on a new, empty
    // file.
    database.exec(std::string("CREATE TABLE IF NOT EXISTS ") + bookkeepingTable +
                  " (identifier TEXT NOT NULL PRIMARY KEY)");
    std::set<std::string> applied;
    {
        SQLite::Statement query(database, std::string("SELECT identifier FROM ") + bookkeepingTable);
        while (query.executeStep()) applied.insert(query.getColumn(0).getString());
    }
    // Migrations already recorded are skipped, so a second run changes nothing.
    for (const auto& migration : migrations()) {
        if (applied.count(migration.identifier) != 0) continue;
        // An immediate transaction takes the write lock at its start. Leaving without commit rolls
        // back the statements and the record together.
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        // Statements may break foreign keys along the way; the check below finds any violation
        // still left at the end.
        database.exec("PRAGMA defer_foreign_keys = ON");
        for (const auto& statement : migration.statements) database.exec(statement);
        SQLite::Statement insert(database, std::string("INSERT INTO ") + bookkeepingTable + " (identifier) VALUES (?)");
        insert.bind(1, migration.identifier);
        insert.exec();
        SQLite::Statement check(database, "PRAGMA foreign_key_check");
        // Any row from foreign_key_check is a violation, so the migration is rolled back and not
        // recorded.
        if (check.executeStep()) throw std::runtime_error("migration " + migration.identifier + " broke a foreign key");
        transaction.commit();
    }
}

} // namespace quillomar
