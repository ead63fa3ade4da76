#pragma once

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace quillomar {

// The import log's schema: its named migrations, in order, and the bookkeeping table that records
// which of them a file has had. Internal to the core library.
struct ImportLogSchema {
    struct Migration {
        std::string identifier;
        std::vector<std::string> statements;
    };

    static constexpr const char* bookkeepingTable = "schema_migrations";

    static const std::vector<Migration>& migrations();

    // Creates the bookkeeping table when missing, then applies every migration not yet recorded
    // there, each in one transaction with its foreign-key checks deferred to its end. A file that
    // has them all is not changed. Throws what SQLiteCpp throws.
    static void migrate(SQLite::Database& database);
};

} // namespace quillomar
