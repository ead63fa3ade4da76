#pragma once

// The import log's one connection, and how a failure on it becomes an ImportLogError. Internal to
// the core library: shared by opening a log and by its records.

#include "core/landing/import_log.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillomar {

struct ImportLog::Connection {
    Connection(std::filesystem::path path, const std::string& name,
               int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX)
        : file(std::move(path)), database(name, flags) {}
    std::mutex mutex;
    const std::filesystem::path file; // empty in memory
    SQLite::Database database;        // guarded by mutex
    std::optional<std::filesystem::path> setAside;
    std::string journalMode;
    // The statements run for each file, prepared at their first use and kept for the
    // connection's life (see importLogConnection::Kept). Declared after the database, so that
    // they are finalized before it closes. Guarded by mutex.
    std::optional<SQLite::Statement> insert, supersede, byKey, atPath;
};

namespace importLogConnection {

using Access = ImportLogError::Access;
using Cause = ImportLogError::Cause;

std::shared_ptr<spdlog::logger> logger();

// What SQLite (or the code around it) said when a statement failed.
struct Failure {
    int extendedCode = 0; // SQLite's extended result code; 0 when the failure is not SQLite's
    int systemError = 0;  // the errno behind it, when SQLite saw one
    std::string text;
};

// Taken at once where the failure is caught, before anything else runs on the connection.
Failure failureOf(const std::exception& error, sqlite3* handle);

Cause causeOf(const Failure& failure);

// The error a caller gets for `failure`; SQLite's own words go to the log.
ImportLogError storageError(Access access, const Failure& failure, const std::filesystem::path& file);

// Thrown while a log is opened when SQLite finds the file damaged.
struct Damaged {
    Failure failure;
};

// The first column of the first row of `sql`; empty without a row.
std::string firstText(SQLite::Database& database, const char* sql);

// A statement kept on the connection: prepared at its first use, then reused. Each use ends with
// the statement reset and its parameters cleared, so that it holds no read open between uses.
class Kept {
public:
    Kept(std::optional<SQLite::Statement>& kept, SQLite::Database& database, const char* sql) {
        if (!kept) kept.emplace(database, sql);
        statement_ = &*kept;
    }
    ~Kept() {
        statement_->tryReset();
        try {
            statement_->clearBindings(); // never fails: SQLite's clearing always succeeds
        } catch (const SQLite::Exception&) {
        }
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    SQLite::Statement& operator*() const { return *statement_; }
    SQLite::Statement* operator->() const { return statement_; }

private:
    SQLite::Statement* statement_;
};

// Runs `body` on the connection and turns whatever it throws, but an ImportLogError, into
// ImportLogError::storage for `access`.
template <class Body>
auto guarded(sqlite3* handle, Access access, const std::filesystem::path& file, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const ImportLogError&) {
        throw;
    } catch (const std::exception& error) {
        throw storageError(access, failureOf(error, handle), file);
    }
}

} // namespace importLogConnection
} // namespace quillomar
