/*
 * Turns a failure on the import log's connection into an ImportLogError. failureOf takes SQLite's
 * result code and the system errno from the exception and handle, causeOf maps them to a Cause,
 * and storageError writes SQLite's own text to the "ImportLog" log before building the user-facing
 * error. The file also holds the log category and a one-value query helper.
 */
#include "core/landing/import_log_connection.h"

#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>

namespace quillomar::importLogConnection {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() { return log::category("ImportLog"); }

namespace {

const char* describe(Access access) {
    switch (access) {
    case Access::read: return "Reading the import log";
    case Access::write: return "Writing to the import log";
    case Access::open: return "Opening the import log";
    case Access::start: return "Starting the import log";
    }
    // Reached only for a value outside the four Access cases.
    return "Using the import log";
}

} // namespace

// The extended code is preferred; when it is not positive, the primary code is used, clamped at 0.
// Other exceptions keep codes 0 and only their text, which causeOf maps to Cause::other.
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
    // Extended codes fold to their primary code; for example SQLITE_IOERR_WRITE, 778, becomes 778
    // & 0xff = 10, SQLITE_IOERR.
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
        // When errno names no known cause, an I/O error still reports ioError, while a failed open
        // falls back to other and quotes SQLite's text.
        return primary == SQLITE_IOERR ? Cause::ioError : Cause::other;
    default: return Cause::other;
    }
}

ImportLogError storageError(Access access, const Failure& failure, const fs::path& file) {
    logger()->error("{} failed: {} (SQLite result {}, system error {})", describe(access), text::loggable(failure.text),
                    failure.extendedCode, failure.systemError);
    return ImportLogError::storage(access, causeOf(failure), failure.text, file);
}

std::string firstText(SQLite::Database& database, const char* sql) {
    SQLite::Statement query(database, sql);
    // A query with no rows gives an empty string, not an exception.
    if (!query.executeStep()) return {};
    return query.getColumn(0).getString();
}

} // namespace quillomar::importLogConnection
