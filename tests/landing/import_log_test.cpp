#include "core/landing/import_log.h"

#include "core/landing/landed_file_row.h"
#include "platform/file_system_error.h"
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
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "could not run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

std::string sqlite3(const fs::path& database, const std::string& command) {
    return run("sqlite3 '" + database.string() + "' '" + command + "'");
}

LandedFile landed(const std::string& name, std::uint64_t size = 2048, double landedAt = 1700000100,
                  const std::string& device = "phone-1") {
    return LandedFile{
        MediaFileIdentity{DeviceIdentifier(device), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                          instantFromSecondsSince1970(1700000000.25)},
        std::string(64, 'a'), fs::path("/media/u/Photos/2023/11") / name, instantFromSecondsSince1970(landedAt)};
}

ImportLogError importLogErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ImportLogError& error) {
        return error;
    }
    ADD_FAILURE() << "no ImportLogError was thrown";
    return ImportLogError::storage("");
}

TEST(ImportLog, OpeningCreatesTheFolderAndExactlyThisSchema) {
    TemporaryFolder temp;
    const fs::path file = temp / "data" / "Quillomar" / "import-log.sqlite";
    { ImportLog::open(file); }
    ASSERT_TRUE(fs::is_regular_file(file));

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
    EXPECT_EQ(sqlite3(file, "SELECT identifier FROM schema_migrations"), "v1_landed_file\n");
    EXPECT_EQ(sqlite3(file, "SELECT COUNT(*) FROM landed_file"), "0\n");
}

TEST(ImportLog, ReopeningAnUpToDateLogChangesNothingAndKeepsItsRecords) {
    TemporaryFolder temp;
    const fs::path file = temp / "import-log.sqlite";
    ImportLog::open(file).record(landed("IMG_1.jpg"));
    const std::string before = readFile(file);

    ImportLog log = ImportLog::open(file);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(log.landedFile(landed("IMG_1.jpg").identity), landed("IMG_1.jpg"));
    EXPECT_EQ(sqlite3(file, "SELECT identifier FROM schema_migrations"), "v1_landed_file\n");
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"import-log.sqlite"});
}

TEST(ImportLog, RecordsReadBackAsTheyWereWritten) {
    std::vector<LandedFile> files;
    files.push_back(landed("IMG_1.jpg"));
    LandedFile bare = landed("IMG_2.jpg");
    bare.identity.volume.reset();
    bare.identity.modifiedAt.reset();
    files.push_back(bare);
    LandedFile huge = landed("VID_3.mp4", (std::uint64_t{1} << 63) + 5);
    files.push_back(huge);
    LandedFile gaps = landed("x");
    gaps.identity.path = DevicePath{"a", "", "b"};
    files.push_back(gaps);
    LandedFile quoted = landed("it's \"quoted\"; DROP TABLE landed_file; --.jpg", 1, 1700000200, "x'); --");
    quoted.destination = "/media/u/it's here/x.jpg";
    files.push_back(quoted);
    LandedFile microseconds = landed("IMG_5.jpg", 5, 1700000000.123456);
    microseconds.identity.modifiedAt = instantFromMicroseconds(-123456789);
    files.push_back(microseconds);

    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    {
        ImportLog log = ImportLog::open(path);
        for (const auto& file : files) log.record(file);
    }
    ImportLog log = ImportLog::open(path);
    for (const auto& file : files) {
        SCOPED_TRACE(file.identity.path.description());
        EXPECT_EQ(log.landedFile(file.identity), file);
        EXPECT_TRUE(log.isLanded(file.identity));
    }

    EXPECT_EQ(sqlite3(path, "SELECT path, size, volume IS NULL, modifiedAt IS NULL FROM landed_file ORDER BY id"),
              "DCIM/Camera/IMG_1.jpg|2048|0|0\n"
              "DCIM/Camera/IMG_2.jpg|2048|1|1\n"
              "DCIM/Camera/VID_3.mp4|-9223372036854775803|0|0\n"
              "a//b|2048|0|0\n"
              "DCIM/Camera/it's \"quoted\"; DROP TABLE landed_file; --.jpg|1|0|0\n"
              "DCIM/Camera/IMG_5.jpg|5|0|0\n");
    EXPECT_EQ(sqlite3(path, "SELECT identityKey, destination, modifiedAt * 4 FROM landed_file WHERE id = 1"),
              files[0].identity.key() + "|/media/u/Photos/2023/11/IMG_1.jpg|6800000001.0\n");
}

TEST(LandedFileRow, SplitsThePathAtEverySlashKeepingEmptyComponents) {
    struct Case {
        std::string text;
        std::vector<std::string> components;
    };
    for (const Case& c : {Case{"DCIM/Camera/IMG_1.jpg", {"DCIM", "Camera", "IMG_1.jpg"}}, Case{"a//b", {"a", "", "b"}},
                          Case{"", {""}}, Case{"/a/", {"", "a", ""}}}) {
        LandedFileRow row(landed("x"));
        row.path = c.text;
        EXPECT_EQ(row.landedFile().identity.path, DevicePath(c.components)) << c.text;
    }
}

TEST(ImportLog, ASecondRecordOfAnIdentityIsRefusedAndTheFirstStays) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    log.record(landed("IMG_1.jpg"));
    LandedFile again = landed("IMG_1.jpg", 2048, 1800000000);
    again.sha256 = std::string(64, 'b');
    again.destination = "/elsewhere/IMG_1.jpg";

    const ImportLogError error = importLogErrorOf([&] { log.record(again); });

    EXPECT_EQ(error, ImportLogError::alreadyLanded(DevicePath{"DCIM", "Camera", "IMG_1.jpg"}));
    EXPECT_STREQ(error.what(), "DCIM/Camera/IMG_1.jpg is already recorded as landed.");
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

    log.supersede(again);

    EXPECT_EQ(ImportLog::open(path).landedFile(again.identity), again);
    EXPECT_EQ(log.landedFile(landed("IMG_2.jpg").identity), landed("IMG_2.jpg")) << "other records are untouched";
    EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 2);
    EXPECT_EQ(sqlite3(path, "SELECT id, path, sha256 = destination FROM landed_file ORDER BY id"),
              "1|DCIM/Camera/IMG_1.jpg|0\n2|DCIM/Camera/IMG_2.jpg|0\n")
        << "the row is updated in place";
}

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

    log.record(landed("c.jpg", 1, 300));
    log.record(landed("b.jpg", 1, 100));
    log.record(landed("a.jpg", 1, 100));
    log.record(landed("d.jpg", 1, 200, "Phone-1"));

    std::vector<std::string> names;
    for (const auto& file : log.landedFiles(phone)) names.push_back(*file.identity.path.lastComponent());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"})) << "by landed time, then path";
    EXPECT_EQ(log.landedCount(phone), 3);
    EXPECT_EQ(log.landedCount(DeviceIdentifier("Phone-1")), 1) << "device text is compared exactly";
    EXPECT_EQ(log.landedKeys(phone),
              (std::unordered_set<std::string>{landed("a.jpg", 1).identity.key(), landed("b.jpg", 1).identity.key(),
                                               landed("c.jpg", 1).identity.key()}));
}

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

TEST(ImportLog, ManyThreadsShareOneLog) {
    ImportLog log = ImportLog::inMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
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

TEST(ImportLog, ALockedDatabaseIsAStorageFailureAtOnce) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(path);
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    const ImportLogError error = importLogErrorOf([&] { log.record(landed("IMG_1.jpg")); });
    EXPECT_EQ(error, ImportLogError::storage("database is locked"));
    EXPECT_STREQ(error.what(), "The import log could not be updated (database is locked).");
    other.exec("ROLLBACK");
    log.record(landed("IMG_1.jpg"));
}

struct DamagedCase {
    std::string label;
    std::function<std::string(const std::string& validLog)> damage;
};

class DamagedLog : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedLog, IsReportedAndLeftExactlyAsItWas) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    {
        ImportLog log = ImportLog::open(path);
        for (int i = 0; i < 50; ++i) log.record(landed("IMG_" + std::to_string(i) + ".jpg"));
    }
    const std::string valid = readFile(path);
    ASSERT_GE(valid.size(), 3u * 4096) << "the log spans several pages";
    const std::string damaged = GetParam().damage(valid);
    writeFile(path, damaged);

    const ImportLogError error = importLogErrorOf([&] {
        ImportLog log = ImportLog::open(path);
        (void)log.landedFiles(DeviceIdentifier("phone-1"));
        log.record(landed("new.jpg"));
    });

    EXPECT_EQ(error.code(), ImportLogError::Code::storage);
    EXPECT_NE(std::string(error.what()).find("The import log could not be updated ("), std::string::npos);
    EXPECT_EQ(readFile(path), damaged) << "the file was changed";
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"import-log.sqlite"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLog,
    ::testing::Values(DamagedCase{"Garbage", [](const std::string&) { return testing::patternBytes(10000); }},
                      DamagedCase{"Text", [](const std::string&) { return std::string("not a database at all\n"); }},
                      DamagedCase{"TruncatedInTheHeader", [](const std::string& valid) { return valid.substr(0, 50); }},
                      DamagedCase{"TruncatedAfterTheFirstPage",
                                  [](const std::string& valid) { return valid.substr(0, 4096); }},
                      DamagedCase{"TruncatedInTheMiddle",
                                  [](const std::string& valid) { return valid.substr(0, valid.size() / 2); }}),
    [](const auto& info) { return info.param.label; });

TEST(ImportLog, AGarbageFileIsNamedInTheMessage) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    writeFile(path, testing::patternBytes(5000));
    const ImportLogError error = importLogErrorOf([&] { ImportLog::open(path); });
    EXPECT_EQ(std::string(error.what()),
              "The import log could not be updated (" + path.string() + ": file is not a database).");
}

TEST(ImportLog, AFolderThatCannotBeCreatedIsAFileSystemError) {
    TemporaryFolder temp;
    writeFile(temp / "Quillomar", "a file in the way");
    EXPECT_THROW(ImportLog::open(temp / "Quillomar" / "import-log.sqlite"), FileSystemError);
    EXPECT_EQ(readFile(temp / "Quillomar"), "a file in the way");
}

TEST(ImportLog, AFolderAtTheLogsPlaceIsAStorageError) {
    TemporaryFolder temp;
    fs::create_directory(temp / "import-log.sqlite");
    EXPECT_EQ(importLogErrorOf([&] { ImportLog::open(temp / "import-log.sqlite"); }).code(),
              ImportLogError::Code::storage);
}

class Environment {
public:
    explicit Environment(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~Environment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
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

TEST(ImportLog, DefaultPathFollowsXdgDataHome) {
    Environment xdg("XDG_DATA_HOME");
    Environment home("HOME");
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
    EXPECT_FALSE(ImportLogError::alreadyLanded(DevicePath{"a"}) == ImportLogError::alreadyLanded(DevicePath{"b"}));
    EXPECT_FALSE(ImportLogError::storage("a") == ImportLogError::alreadyLanded(DevicePath{}));
}

} // namespace
} // namespace quillomar
