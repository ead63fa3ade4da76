/*
 * Tests the import log, a SQLite record of files landed from devices, by driving its public calls
 * and then inspecting the database file with the sqlite3 command-line tool, so schema, stored
 * columns and file bytes are checked apart from the class's own reads. Small helpers build
 * landed-file records with defaults, run shell commands, and capture the ImportLogError a call
 * throws. Several tests open a second SQLite connection to the same file to hold locks or
 * checkpoint, and they check what the log does once that connection lets go. Other tests check the
 * default path taken from the environment and the exact sentences errors produce.
 */
#include "core/landing/import_log.h"

#include "core/landing/landed_file_row.h"
#include "platform/file_system_error.h"
#include "tests/landing/landed_records.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/printers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

// Standard output of a shell command; fails the test when it does not exit with 0.
std::string run(const std::string& command) {
    // If popen fails, the failure is recorded and empty output is returned, so callers comparing
    // text fail on their own expectation rather than crash.
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "could not run " << command;
        return output;
    }
    // Reads in 4096-byte chunks until fread returns 0, appending only the count actually read, so
    // output of any length and with embedded NULs is kept whole.
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    // pclose gives the command's wait status, which is 0 only when it ran and exited with code 0,
    // so a failing sqlite3 query is reported with its command text.
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

// Path and command are each wrapped in single quotes for the shell; a single quote inside either
// would end the quoting, and the commands passed in this file contain none.
std::string sqlite3(const fs::path& database, const std::string& command) {
    return run("sqlite3 '" + database.string() + "' '" + command + "'");
}

// Builds a record with fixed defaults for size, landing time and device; the expectations below
// show the shared helper places the name under DCIM/Camera.
LandedFile landed(const std::string& name, std::uint64_t size = 2048, double landedAt = 1700000100,
                  const std::string& device = "phone-1") {
    return testing::landedRecord(name, size, landedAt, device);
}

// Exceptions of any other type escape and error the test. When nothing is thrown the failure is
// recorded and a storage error is returned so the caller still has a value to compare.
ImportLogError importLogErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ImportLogError& error) {
        return error;
    }
    ADD_FAILURE() << "no ImportLogError was thrown";
    return ImportLogError::storage("");
}

// The log sits two folders below the temporary root, neither of which exists yet, so opening must
// create them.
TEST(ImportLog, OpeningCreatesTheFolderAndExactlyThisSchema) {
    TemporaryFolder temp;
    const fs::path file = temp / "data" / "Quillomar" / "import-log.sqlite";
    { ImportLog::open(file); }
    ASSERT_TRUE(fs::is_regular_file(file));

    // sqlite_sequence exists because id is AUTOINCREMENT; in the index list below, origin c is the
    // created device/path index and origin u is the one SQLite makes for identityKey's UNIQUE
    // constraint.
    EXPECT_EQ(sqlite3(file, ".schema"),
              "CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY);\n"
              "CREATE TABLE landed_file (id INTEGER PRIMARY KEY AUTOINCREMENT, identityKey TEXT NOT NULL UNIQUE, "
              "device TEXT NOT NULL, volume TEXT, path TEXT NOT NULL, size INTEGER NOT NULL, modifiedAt DOUBLE, "
              "sha256 TEXT NOT NULL, destination TEXT NOT NULL, landedAt DOUBLE NOT NULL);\n"
              "CREATE TABLE sqlite_sequence(name,seq);\n"
              "CREATE INDEX landed_file_device_path ON landed_file (device, path);\n");
    // cid|name|type|notnull|default|pk
    EXPECT_EQ(sqlite3(file, "PRAGMA table_info(landed_file)"), "0|id|INTEGER|0||1\n"
                                                               "1|identityKey|TEXT|1||0\n"
                                                               "2|device|TEXT|1||0\n"
                                                               "3|volume|TEXT|0||0\n"
                                                               "4|path|TEXT|1||0\n"
                                                               "5|size|INTEGER|1||0\n"
                                                               "6|modifiedAt|DOUBLE|0||0\n"
                                                               "7|sha256|TEXT|1||0\n"
                                                               "8|destination|TEXT|1||0\n"
                                                               "9|landedAt|DOUBLE|1||0\n");
    // seq|name|unique|origin|partial
    EXPECT_EQ(sqlite3(file, "PRAGMA index_list(landed_file)"),
              "0|landed_file_device_path|0|c|0\n1|sqlite_autoindex_landed_file_1|1|u|0\n");
    // Exactly one migration identifier is recorded on a fresh log.
    EXPECT_EQ(sqlite3(file, "SELECT identifier FROM schema_migrations"), "v1_landed_file\n");
    EXPECT_EQ(sqlite3(file, "SELECT COUNT(*) FROM landed_file"), "0\n");
}

TEST(ImportLog, ReopeningAnUpToDateLogChangesNothingAndKeepsItsRecords) {
    TemporaryFolder temp;
    const fs::path file = temp / "import-log.sqlite";
    // The log opened here is a temporary and is closed at the end of this statement, before the
    // file bytes are taken.
    ImportLog::open(file).record(landed("IMG_1.jpg"));
    const std::string before = readFile(file);

    ImportLog log = ImportLog::open(file);
    // Byte-for-byte equality shows that opening an up-to-date log writes nothing, not even a
    // repeated migration.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(log.landedFile(landed("IMG_1.jpg").identity), landed("IMG_1.jpg"));
    EXPECT_EQ(sqlite3(file, "SELECT identifier FROM schema_migrations"), "v1_landed_file\n");
    // Only the database file remains in the folder, so nothing was created beside it on reopening.
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"import-log.sqlite"});
}

// Each record stresses one part of storage; all are written through one log, then read back
// through a second one opened on the same file.
TEST(ImportLog, RecordsReadBackAsTheyWereWritten) {
    std::vector<LandedFile> files;
    files.push_back(landed("IMG_1.jpg"));
    LandedFile bare = landed("IMG_2.jpg");
    // Volume and modifiedAt are optional; the query at the end shows both stored as NULL.
    bare.identity.volume.reset();
    bare.identity.modifiedAt.reset();
    files.push_back(bare);
    // 2^63 + 5 does not fit a signed 64-bit column: it is stored as 2^63 + 5 − 2^64 =
    // −9223372036854775803, yet reads back as the original unsigned size.
    LandedFile huge = landed("VID_3.mp4", (std::uint64_t{1} << 63) + 5);
    files.push_back(huge);
    LandedFile gaps = landed("x");
    // An empty middle component is stored as "a//b" and must come back as three components, not
    // two.
    gaps.identity.path = DevicePath{"a", "", "b"};
    files.push_back(gaps);
    // Quotes, semicolons and SQL text in path, device and destination are stored as plain data;
    // the table still exists and holds the text verbatim in the dump below.
    LandedFile quoted = landed("it's \"quoted\"; DROP TABLE landed_file; --.jpg", 1, 1700000200, "x'); --");
    quoted.destination = "/media/u/it's here/x.jpg";
    files.push_back(quoted);
    LandedFile microseconds = landed("IMG_5.jpg", 5, 1700000000.123456);
    // A fractional landing time and a negative microsecond modifiedAt must both round-trip
    // exactly.
    microseconds.identity.modifiedAt = instantFromMicroseconds(-123456789);
    files.push_back(microseconds);

    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    {
        // This log is closed at the end of the block, so the reads below come from the file rather
        // than from this connection.
        ImportLog log = ImportLog::open(path);
        for (const auto& file : files) log.record(file);
    }
    ImportLog log = ImportLog::open(path);
    for (const auto& file : files) {
        SCOPED_TRACE(file.identity.path.description());
        EXPECT_EQ(log.landedFile(file.identity), file);
        EXPECT_TRUE(log.isLanded(file.identity));
    }

    // Rows come back in insertion order by id, showing how each value was laid out in its columns.
    EXPECT_EQ(sqlite3(path, "SELECT path, size, volume IS NULL, modifiedAt IS NULL FROM landed_file ORDER BY id"),
              "DCIM/Camera/IMG_1.jpg|2048|0|0\n"
              "DCIM/Camera/IMG_2.jpg|2048|1|1\n"
              "DCIM/Camera/VID_3.mp4|-9223372036854775803|0|0\n"
              "a//b|2048|0|0\n"
              "DCIM/Camera/it's \"quoted\"; DROP TABLE landed_file; --.jpg|1|0|0\n"
              "DCIM/Camera/IMG_5.jpg|5|0|0\n");
    // Multiplying by 4 gives 6800000001.0, so the default modifiedAt is stored as the double
    // 1700000000.25, whose quarter second is exact in binary and prints without rounding.
    EXPECT_EQ(sqlite3(path, "SELECT identityKey, destination, modifiedAt * 4 FROM landed_file WHERE id = 1"),
              files[0].identity.key() + "|/media/u/Photos/2023/11/IMG_1.jpg|6800000001.0\n");
}

// The stored path text is split at every slash with nothing dropped: "" gives one empty component
// and "/a/" gives three, the outer two empty.
TEST(LandedFileRow, SplitsThePathAtEverySlashKeepingEmptyComponents) {
    struct Case {
        std::string text;
        std::vector<std::string> components;
    };
    for (const Case& c : {Case{"DCIM/Camera/IMG_1.jpg", {"DCIM", "Camera", "IMG_1.jpg"}}, Case{"a//b", {"a", "", "b"}},
                          Case{"", {""}}, Case{"/a/", {"", "a", ""}}}) {
        LandedFileRow row(landed("x"));
        // Only the path text is overwritten; the rest of the row comes from an ordinary record.
        row.path = c.text;
        EXPECT_EQ(row.landedFile().identity.path, DevicePath(c.components)) << c.text;
    }
}

TEST(ImportLog, ASecondRecordOfAnIdentityIsRefusedAndTheFirstStays) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    log.record(landed("IMG_1.jpg"));
    // Same name and size keep the same identity; only landing time, hash and destination differ,
    // and none of them may replace the first record.
    LandedFile again = landed("IMG_1.jpg", 2048, 1800000000);
    again.sha256 = std::string(64, 'b');
    again.destination = "/elsewhere/IMG_1.jpg";

    const ImportLogError error = importLogErrorOf([&] { log.record(again); });

    EXPECT_EQ(error, ImportLogError::alreadyLanded(DevicePath{"DCIM", "Camera", "IMG_1.jpg"}));
    EXPECT_STREQ(error.what(), "DCIM/Camera/IMG_1.jpg is already recorded as landed.");
    // The stored record still equals the first one written, and the count shows no second row was
    // added.
    EXPECT_EQ(log.landedFile(again.identity), landed("IMG_1.jpg"));
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 1);
}

TEST(ImportLog, SupersedePointsTheRecordAtTheNewCopy) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    log.record(landed("IMG_1.jpg"));
    log.record(landed("IMG_2.jpg"));
    LandedFile again = landed("IMG_1.jpg", 2048, 1800000000);
    again.sha256 = std::string(64, 'c');
    again.destination = "/media/u/New/IMG_1.jpg";

    // Supersede finds the row by the record's identity and overwrites its other fields.
    log.supersede(again);

    // Read through a freshly opened log, so the change was written to the file.
    EXPECT_EQ(ImportLog::open(path).landedFile(again.identity), again);
    EXPECT_EQ(log.landedFile(landed("IMG_2.jpg").identity), landed("IMG_2.jpg")) << "other records are untouched";
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 2);
    // Ids stay 1 and 2, so the row was updated in place; a delete and reinsert would have taken id
    // 3 under AUTOINCREMENT.
    EXPECT_EQ(sqlite3(path, "SELECT id, path, sha256 = destination FROM landed_file ORDER BY id"),
              "1|DCIM/Camera/IMG_1.jpg|0\n2|DCIM/Camera/IMG_2.jpg|0\n")
        << "the row is updated in place";
}

// Superseding an identity with no row throws a storage error naming the path, and inserts nothing
// in its place.
TEST(ImportLog, SupersedeWithoutARecordChangesNothing) {
    ImportLog log = ImportLog::inMemory();
    log.record(landed("IMG_2.jpg"));
    const ImportLogError error = importLogErrorOf([&] { log.supersede(landed("IMG_1.jpg")); });
    EXPECT_EQ(error.code(), ImportLogError::Code::storage);
    EXPECT_STREQ(error.what(), "The import log could not be updated (DCIM/Camera/IMG_1.jpg has no record to replace).");
    EXPECT_FALSE(log.isLanded(landed("IMG_1.jpg").identity));
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 1);
}

TEST(ImportLog, QueriesOfADevice) {
    ImportLog log = ImportLog::inMemory();
    const DeviceIdentifier phone("phone-1");
    EXPECT_TRUE(log.landedFiles(phone).empty());
    EXPECT_EQ(log.landedCount(phone), 0);

    // Landing times 300, 100, 100 and a device differing only in case set up the ordering and
    // exact-match checks below.
    log.record(landed("c.jpg", 1, 300));
    log.record(landed("b.jpg", 1, 100));
    log.record(landed("a.jpg", 1, 100));
    log.record(landed("d.jpg", 1, 200, "Phone-1"));

    std::vector<std::string> names;
    for (const auto& file : log.landedFiles(phone)) names.push_back(*file.identity.path.lastComponent());
    // a.jpg and b.jpg share landing time 100, so the path breaks the tie; c.jpg at 300 comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"})) << "by landed time, then path";
    EXPECT_EQ(log.landedCount(phone), 3);
    EXPECT_EQ(log.landedCount(DeviceIdentifier("Phone-1")), 1) << "device text is compared exactly";
    // The expected keys come from records with the default landing time, not the ones stored, so
    // an identity key does not depend on landing time.
    EXPECT_EQ(log.landedKeys(phone),
              (std::unordered_set<std::string>{landed("a.jpg", 1).identity.key(), landed("b.jpg", 1).identity.key(),
                                               landed("c.jpg", 1).identity.key()}));
}

// Size and modifiedAt are part of identity: a one-byte or one-second difference misses, and so
// does a missing date against a stored one.
TEST(ImportLog, AnIdentityThatDiffersInSizeOrDateIsNotFound) {
    ImportLog log = ImportLog::inMemory();
    log.record(landed("IMG_1.jpg"));
    MediaFileIdentity otherSize = landed("IMG_1.jpg").identity;
    otherSize.size += 1;
    MediaFileIdentity otherDate = landed("IMG_1.jpg").identity;
    otherDate.modifiedAt = *otherDate.modifiedAt + std::chrono::seconds(1);
    MediaFileIdentity noDate = landed("IMG_1.jpg").identity;
    noDate.modifiedAt.reset();
    for (const auto& identity : {otherSize, otherDate, noDate}) {
        EXPECT_FALSE(log.landedFile(identity));
        EXPECT_FALSE(log.isLanded(identity));
    }
}

// Four threads each record 25 distinct names, so no record is refused and exactly 100 must be
// counted; reads are interleaved with writes on the same log.
TEST(ImportLog, ManyThreadsShareOneLog) {
    ImportLog log = ImportLog::inMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The log is captured by reference, which is why every thread is joined before the final
        // count.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 25; ++i) {
                log.record(landed("IMG_" + std::to_string(t) + "_" + std::to_string(i) + ".jpg"));
                (void)log.landedCount(DeviceIdentifier("phone-1"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 100);
}

TEST(ImportLog, ALockHeldPastTheBusyTimeoutFailsAsBusy) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog::OpenOptions options;
    // A 200 ms busy timeout keeps the test short while still showing that the log waits before
    // giving up.
    options.busyTimeout = std::chrono::milliseconds(200);
    ImportLog log = ImportLog::open(path, options);
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
    // The second connection's exclusive transaction blocks every other writer until it ends.
    other.exec("BEGIN EXCLUSIVE");
    const auto start = std::chrono::steady_clock::now();
    const ImportLogError error = importLogErrorOf([&] { log.record(landed("IMG_1.jpg")); });
    // 150 ms rather than 200 leaves slack for timer granularity while still showing the wait
    // happened.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << "it did not wait";
    // The error carries write access, the busy cause, SQLite's own text and the log's path.
    EXPECT_EQ(error, ImportLogError::storage(ImportLogError::Access::write, ImportLogError::Cause::busy,
                                             "database is locked", path));
    EXPECT_STREQ(error.what(), "The import log could not be saved: another program is using it.");
    // Once the lock is released the same log records normally, so the busy failure left it usable.
    other.exec("ROLLBACK");
    log.record(landed("IMG_1.jpg"));
}

// The log opens with default options, so the test relies on the default busy timeout outlasting
// the 300 ms hold.
TEST(ImportLog, ALockReleasedWithinTheBusyTimeoutIsWaitedFor) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("ROLLBACK");
    });
    // This record blocks until the other thread rolls back, then succeeds within the default
    // timeout.
    EXPECT_NO_THROW(log.record(landed("IMG_1.jpg")));
    release.join();
    EXPECT_TRUE(log.isLanded(landed("IMG_1.jpg").identity));
}

TEST(ImportLog, AReadThatFailsSaysTheLogCouldNotBeRead) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    // The table is dropped from outside the log, through the command-line tool.
    sqlite3(path, "DROP TABLE landed_file");
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { (void)log.landedFiles(DeviceIdentifier("phone-1")); },
             [&] { (void)log.landedFile(landed("IMG_1.jpg").identity); },
             [&] { (void)log.landedKeys(DeviceIdentifier("phone-1")); },
             [&] { (void)log.landedCount(DeviceIdentifier("phone-1")); }}) {
        const ImportLogError error = importLogErrorOf(read);
        // Each read query reports read access, and its sentence says "read"; the write below says
        // "updated" instead.
        EXPECT_EQ(error.access(), ImportLogError::Access::read);
        EXPECT_STREQ(error.what(), "The import log could not be read (no such table: landed_file).");
    }
    const ImportLogError write = importLogErrorOf([&] { log.record(landed("IMG_1.jpg")); });
    EXPECT_EQ(write.access(), ImportLogError::Access::write);
    EXPECT_STREQ(write.what(), "The import log could not be updated (no such table: landed_file).");
}

// The statements run for each file are kept from one use to the next: a log that has served
// records and lookups fails as a new one would once its table is gone.
TEST(ImportLog, ALogInUseWhoseTableVanishesFailsAsANewOneWould) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    // Each kind of statement is run once before the table is dropped, so every one has been used
    // at least once when the failure comes.
    ImportLog log = ImportLog::open(path);
    log.record(landed("IMG_1.jpg"));
    EXPECT_TRUE(log.landedFile(landed("IMG_1.jpg").identity));
    EXPECT_EQ(log.landedFilesAt(DeviceIdentifier("phone-1"), DevicePath{"DCIM", "Camera", "IMG_1.jpg"}).size(), 1u);
    // A later landing time makes this supersede change the row rather than match it unchanged.
    log.supersede(landed("IMG_1.jpg", 2048, 1700000200));
    sqlite3(path, "DROP TABLE landed_file");

    for (const auto& read : std::vector<std::function<void()>>{
             [&] { (void)log.landedFile(landed("IMG_1.jpg").identity); },
             [&] {
                 (void)log.landedFilesAt(DeviceIdentifier("phone-1"), DevicePath{"DCIM", "Camera", "IMG_1.jpg"});
             }}) {
        const ImportLogError error = importLogErrorOf(read);
        EXPECT_EQ(error.access(), ImportLogError::Access::read);
        EXPECT_STREQ(error.what(), "The import log could not be read (no such table: landed_file).");
    }
    for (const auto& write : std::vector<std::function<void()>>{[&] { log.record(landed("IMG_2.jpg")); },
                                                                [&] { log.supersede(landed("IMG_1.jpg")); }}) {
        const ImportLogError error = importLogErrorOf(write);
        EXPECT_EQ(error.access(), ImportLogError::Access::write);
        EXPECT_STREQ(error.what(), "The import log could not be updated (no such table: landed_file).");
    }
}

// Between calls the log holds nothing open, whatever the last call did: another connection can
// write at once, and can empty the write-ahead log, which no open read may still need.
TEST(ImportLog, NothingStaysOpenBetweenCalls) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    // The truncating checkpoint below only means something when the log runs in write-ahead mode.
    ASSERT_EQ(log.journalMode(), "wal");
    log.record(landed("IMG_1.jpg"));
    log.record(landed("IMG_2.jpg"));
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock and fails if the log still holds one; the checkpoint's
    // first column is 1 when a reader or writer blocked it, so 0 means nothing of the log's was
    // open.
    const auto othersCanWriteAndCheckpoint = [&] {
        other.exec("BEGIN IMMEDIATE");
        other.exec("ROLLBACK");
        SQLite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
        return checkpoint.executeStep() && checkpoint.getColumn(0).getInt() == 0;
    };

    const std::vector<std::pair<std::string, std::function<void()>>> calls{
        {"a lookup that found a record", [&] { (void)log.landedFile(landed("IMG_1.jpg").identity); }},
        {"a lookup by path",
         [&] {
             (void)log.landedFilesAt(DeviceIdentifier("phone-1"), DevicePath{"DCIM", "Camera", "IMG_2.jpg"});
         }},
        {"a refused record", [&] { EXPECT_THROW(log.record(landed("IMG_1.jpg")), ImportLogError); }},
        {"a record", [&] { log.record(landed("IMG_3.jpg")); }},
        {"a refused supersede", [&] { EXPECT_THROW(log.supersede(landed("IMG_9.jpg")), ImportLogError); }},
    };
    // The refused calls are included because an error path must release its statement just as a
    // successful one does.
    for (const auto& [what, call] : calls) {
        call();
        EXPECT_TRUE(othersCanWriteAndCheckpoint()) << "after " << what;
    }
    // IMG_1, IMG_2 and IMG_3 were recorded; the refused record and supersede added nothing.
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 3);
}

TEST(ImportLog, AFolderThatCannotBeCreatedIsAFileSystemError) {
    TemporaryFolder temp;
    // A regular file takes the place where the log's folder must be created.
    writeFile(temp / "Quillomar", "a file in the way");
    // Folder creation fails before SQLite is reached, so the error is a FileSystemError rather
    // than an ImportLogError, and the file in the way is left as it was.
    EXPECT_THROW(ImportLog::open(temp / "Quillomar" / "import-log.sqlite"), FileSystemError);
    EXPECT_EQ(readFile(temp / "Quillomar"), "a file in the way");
}

TEST(ImportLog, AFolderAtTheLogsPlaceIsAStorageError) {
    TemporaryFolder temp;
    // Here the folder exists but a directory stands at the log's own path, so the open fails
    // inside SQLite and comes back as a storage error.
    fs::create_directory(temp / "import-log.sqlite");
    EXPECT_EQ(importLogErrorOf([&] { ImportLog::open(temp / "import-log.sqlite"); }).code(),
              ImportLogError::Code::storage);
}

// Restores one environment variable when it goes out of scope, so a test can change it without
// leaking the change to later tests.
class Environment {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; every caller here
    // passes a string literal.
    explicit Environment(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    // A variable that was unset at construction is unset again rather than left empty.
    ~Environment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A null value unsets the variable, which is how the unset case below is made.
    void set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// XDG_DATA_HOME is used only when it is set to an absolute path; unset, empty or relative values
// all fall back to HOME's .local/share folder.
TEST(ImportLog, DefaultPathFollowsXdgDataHome) {
    Environment xdg("XDG_DATA_HOME");
    Environment home("HOME");
    // HOME is fixed so the fallback cases have one known expected path.
    home.set("/home/ann");
    struct Case {
        const char* xdg;
        const char* expected;
    };
    for (const Case& c : {Case{"/data/ann", "/data/ann/Quillomar/import-log.sqlite"},
                          Case{nullptr, "/home/ann/.local/share/Quillomar/import-log.sqlite"},
                          Case{"", "/home/ann/.local/share/Quillomar/import-log.sqlite"},
                          Case{"relative/data", "/home/ann/.local/share/Quillomar/import-log.sqlite"}}) {
        xdg.set(c.xdg);
        EXPECT_EQ(ImportLog::defaultPath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(ImportLogError, Sentences) {
    EXPECT_STREQ(ImportLogError::alreadyLanded(DevicePath{"DCIM", "Camera", "IMG_1.jpg"}).what(),
                 "DCIM/Camera/IMG_1.jpg is already recorded as landed.");
    EXPECT_STREQ(ImportLogError::storage("disk I/O error").what(),
                 "The import log could not be updated (disk I/O error).");
    // Equality compares both the kind of error and its payload, so different paths or different
    // kinds are unequal.
    EXPECT_FALSE(ImportLogError::alreadyLanded(DevicePath{"a"}) == ImportLogError::alreadyLanded(DevicePath{"b"}));
    EXPECT_FALSE(ImportLogError::storage("a") == ImportLogError::alreadyLanded(DevicePath{}));

    using Access = ImportLogError::Access;
    using Cause = ImportLogError::Cause;
    const fs::path file = "/home/ann/.local/share/Quillomar/import-log.sqlite";
    struct Case {
        Access access;
        Cause cause;
        const char* sentence;
    };
    // Each sentence joins an access verb (saved, read, started, opened) with a cause phrase;
    // readOnly, damaged and permission name the file, and the other cause puts SQLite's text in
    // parentheses, prefixed by the path only on open.
    for (const Case& c : {
             Case{Access::write, Cause::diskFull, "The import log could not be saved: the disk holding it is full."},
             Case{Access::read, Cause::diskFull, "The import log could not be read: the disk holding it is full."},
             Case{Access::start, Cause::diskFull, "A new import log could not be started: the disk holding it is full."},
             Case{Access::write, Cause::readOnly,
                  "The import log could not be saved: /home/ann/.local/share/Quillomar/import-log.sqlite cannot be "
                  "written to."},
             Case{Access::write, Cause::busy, "The import log could not be saved: another program is using it."},
             Case{Access::read, Cause::busy, "The import log could not be read: another program is using it."},
             Case{Access::open, Cause::damaged,
                  "The import log could not be opened: /home/ann/.local/share/Quillomar/import-log.sqlite is "
                  "damaged."},
             Case{Access::open, Cause::permission,
                  "The import log could not be opened: permission to use "
                  "/home/ann/.local/share/Quillomar/import-log.sqlite was denied."},
             Case{Access::read, Cause::ioError, "The import log could not be read: the disk holding it reported an error."},
             Case{Access::read, Cause::other, "The import log could not be read (raw words)."},
             Case{Access::open, Cause::other,
                  "The import log could not be opened (/home/ann/.local/share/Quillomar/import-log.sqlite: raw "
                  "words)."},
         }) {
        const ImportLogError error = ImportLogError::storage(c.access, c.cause, "raw words", file);
        EXPECT_STREQ(error.what(), c.sentence);
        // what() gives the sentence while message() keeps SQLite's raw text for logs or diagnosis.
        EXPECT_EQ(error.message(), "raw words") << "SQLite's own text stays with the error";
        EXPECT_EQ(error.code(), ImportLogError::Code::storage);
    }
    // afterSettingAside puts a sentence naming where the damaged log was moved in front of the
    // sentence for the failure that followed.
    EXPECT_STREQ(ImportLogError::storage(Access::start, Cause::diskFull, "database or disk is full", file)
                     .afterSettingAside("/d/import-log.damaged-2024-06-10-083112.sqlite")
                     .what(),
                 "The damaged import log was set aside as /d/import-log.damaged-2024-06-10-083112.sqlite. A new "
                 "import log could not be started: the disk holding it is full.");
}

} // namespace
} // namespace quillomar
