// The import log's journal: write-ahead logging where it can run, a record that survives its
// process being killed the moment it returned, logs left in either mode by older runs and other
// programs, and the rollback journal kept where write-ahead logging cannot run.

#include "core/device/fixture_device_source.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/import_log.h"

#include "tests/landing/landed_records.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/phone_folder.h"
#include "tests/support/printers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::writeFile;

// Shorthand over the shared record builder; the same name always stands for the same record in
// these tests.
LandedFile landed(const std::string& name) { return testing::landedRecord(name); }

// The size of a file, or 0 when it cannot be read, as when it does not exist, so a single
// comparison asserts that a -wal exists and holds something.
std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Runs the sqlite3 program on `database` with `input` on its standard input.
void sqlite3Program(const fs::path& database, const std::string& input) {
    // popen in write mode feeds input to the program's standard input; its output goes to
    // /dev/null, so only the exit status is checked.
    FILE* pipe = ::popen(("sqlite3 '" + database.string() + "' > /dev/null").c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    std::fwrite(input.data(), 1, input.size(), pipe);
    // pclose returns the shell's wait status, which is 0 only when sqlite3 exited normally with
    // status 0; the input is printed when it is not.
    ASSERT_EQ(::pclose(pipe), 0) << input;
}

// The tables as another program would write them: the schema_migrations row for the first
// migration, and landed_file with its unique identity key and its index on device and path.
const std::string schema =
    "CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY);\n"
    "INSERT INTO schema_migrations VALUES ('v1_landed_file');\n"
    "CREATE TABLE landed_file (id INTEGER PRIMARY KEY AUTOINCREMENT, identityKey TEXT NOT NULL UNIQUE, device TEXT "
    "NOT NULL, volume TEXT, path TEXT NOT NULL, size INTEGER NOT NULL, modifiedAt DOUBLE, sha256 TEXT NOT NULL, "
    "destination TEXT NOT NULL, landedAt DOUBLE NOT NULL);\n"
    "CREATE INDEX landed_file_device_path ON landed_file (device, path);\n";

// One INSERT built from a record's identity key, path, digest and destination, with device,
// volume, size and times fixed; the rows read back are compared with landed(name), so those fixed
// values must match what landedRecord builds.
std::string insertOf(const LandedFile& file) {
    return "INSERT INTO landed_file (identityKey, device, volume, path, size, modifiedAt, sha256, destination, "
           "landedAt) VALUES ('" +
           file.identity.key() + "', 'phone-1', 'Internal storage', '" + file.identity.path.description() +
           "', 2048, 1700000000.25, '" + file.sha256 + "', '" + file.destination.string() + "', 1700000100);\n";
}

TEST(ImportLogJournal, ARecordSurvivesTheCrossingBeingKilledTheMomentItReturned) {
    TemporaryFolder temp;
    const fs::path phone = temp / "phone";
    const fs::path destination = temp / "Photos";
    const fs::path logFile = temp / "data" / "import-log.sqlite";
    // Three phone files of 21000, 22000 and 23000 bytes, with modification times an hour apart.
    for (int number = 1; number <= 3; ++number) {
        writePhoneFile(phone, DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(number) + ".jpg"},
                       20000 + 1000 * static_cast<std::uint64_t>(number),
                       instantFromSecondsSince1970(1700000000 + number * 3600), static_cast<std::uint64_t>(number));
    }

    // The child writes the landed file's name into this pipe and the parent reads it.
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child runs a real crossing with the log open; on the first Landed event, after the
    // record has returned, it reports the name and pauses until killed, so the log is never closed
    // or checkpointed.
    if (child == 0) {
        ::close(toParent[0]);
        // Any failure, or a crossing that ends without a landing, leads to _exit(3), which skips
        // destructors and can never pass for the SIGKILL the parent expects.
        try {
            FixtureDeviceSource source(phone, DeviceIdentifier("fixture:kill"), 4096);
            ImportLog log = ImportLog::open(logFile);
            const std::vector<MediaFile> files = source.listMediaFiles().collect();
            const CrossingRunner runner(makeLayout(FolderLayout::flat));
            runner.run(files, source, destination, log, {}, [&](const CrossingEvent& event) {
                const auto* landedEvent = std::get_if<CrossingEvent::Landed>(&event.value());
                if (landedEvent == nullptr) return;
                // The record has returned: tell the parent which file, and wait to be killed.
                const std::string name = landedEvent->record.destination.filename().string() + "\n";
                (void)!::write(toParent[1], name.data(), name.size());
                while (true) ::pause();
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(toParent[1]);
    std::string landedName;
    pollfd waiting{toParent[0], POLLIN, 0};
    // Reads until a newline arrives, the pipe closes, or 60 seconds pass with no data; a partial
    // read is appended and read again.
    while (landedName.find('\n') == std::string::npos && ::poll(&waiting, 1, 60000) > 0) {
        char buffer[256];
        const ssize_t count = ::read(toParent[0], buffer, sizeof buffer);
        if (count <= 0) break;
        landedName.append(buffer, static_cast<std::size_t>(count));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(toParent[0]);
    // A kill, rather than a normal exit, proves the child was still paused after the landing, so
    // the row came from a process that never closed the log.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the crossing ended on its own: " << status;
    ASSERT_FALSE(landedName.empty()) << "no file landed";
    // Drops the trailing newline the child wrote.
    landedName.pop_back();

    // The row lives in the write-ahead log the killed process left behind.
    EXPECT_GT(sizeOf(logFile.string() + "-wal"), 0u) << "no write-ahead log was left";
    // Reopening here must fold in the -wal left by the killed process: exactly one record,
    // pointing at the file the child reported, and that file exists.
    ImportLog log = ImportLog::open(logFile);
    EXPECT_EQ(log.journalMode(), "wal");
    const auto records = log.landedFiles(DeviceIdentifier("fixture:kill"));
    ASSERT_EQ(records.size(), 1u) << "the row recorded before the kill is not there";
    EXPECT_EQ(records[0].destination, destination / landedName);
    EXPECT_TRUE(fs::is_regular_file(destination / landedName));
}

TEST(ImportLogJournal, ANewLogIsInWriteAheadLogMode) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    {
        ImportLog log = ImportLog::open(path);
        EXPECT_EQ(log.journalMode(), "wal");
        log.record(landed("IMG_1.jpg"));
    }
    // Write-ahead-log mode is kept in the database file, unlike the rollback modes, so a separate
    // read-only connection shows the mode was set on the file and not only on ImportLog's
    // connection.
    SQLite::Database other(path.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(other.execAndGet("PRAGMA journal_mode").getString(), "wal") << "the mode is not kept in the file";
}

TEST(ImportLogJournal, ALogLeftByAnotherProgramOpensAndReadsAsBefore) {
    struct Case {
        const char* label;
        const char* settings;
    };
    // The second case uses the shell's no_ckpt_on_close setting and turns automatic checkpoints
    // off, so sqlite3 exits with its rows still in the -wal.
    for (const Case& c : {Case{"rollback journal", "PRAGMA journal_mode = DELETE;\n"},
                          Case{"write-ahead log, rows not yet folded in",
                               "PRAGMA journal_mode = WAL;\n.dbconfig no_ckpt_on_close on\n"
                               "PRAGMA wal_autocheckpoint = 0;\n"}}) {
        SCOPED_TRACE(c.label);
        TemporaryFolder temp;
        const fs::path path = temp / "import-log.sqlite";
        sqlite3Program(path, std::string(c.settings) + schema + insertOf(landed("IMG_1.jpg")) +
                                 insertOf(landed("IMG_2.jpg")));
        // Only the write-ahead case must leave a non-empty -wal; without it, the case would not
        // test rows still waiting to be folded in.
        if (std::string(c.label).find("write-ahead") != std::string::npos) {
            ASSERT_GT(sizeOf(path.string() + "-wal"), 0u) << "the other program folded its rows in";
        }
        // Both cases open, read the two rows, take a third and end in write-ahead-log mode, so a
        // rollback-journal log is switched over.
        ImportLog log = ImportLog::open(path);
        EXPECT_EQ(log.landedFiles(DeviceIdentifier("phone-1")),
                  (std::vector<LandedFile>{landed("IMG_1.jpg"), landed("IMG_2.jpg")}));
        log.record(landed("IMG_3.jpg"));
        EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 3);
        EXPECT_EQ(log.journalMode(), "wal");
    }
}

// A mount table whose only mount, at "/", is of the type given, on the device of `folder`.
MountTable mountsOfType(const fs::path& tableRoot, const fs::path& folder, const std::string& type) {
    // The stat result is used for the device's major and minor numbers, so the fake mount's device
    // is the one holding folder.
    struct stat info {};
    ::stat(folder.c_str(), &info);
    fs::create_directories(tableRoot / "proc" / "self");
    // A single mountinfo line: mount point "/", the device numbers and the given type, so a
    // MountTable rooted at tableRoot sees folder as lying on that type.
    writeFile(tableRoot / "proc" / "self" / "mountinfo",
              "21 1 " + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)) +
                  " / / rw,relatime shared:1 - " + type + " server:/export rw\n");
    return MountTable(tableRoot);
}

TEST(ImportLogJournal, OnANetworkFileSystemTheRollbackJournalIsKept) {
    TemporaryFolder temp;
    const fs::path path = temp / "data" / "import-log.sqlite";
    { ImportLog::open(path).record(landed("IMG_1.jpg")); } // a log made in write-ahead-log mode earlier
    // The same log file, made earlier in write-ahead-log mode, is reopened under each network type
    // in turn: each time the rollback journal is kept, an info line names the type, and old and
    // new records both work.
    for (const std::string type : {"nfs4", "cifs", "fuse.sshfs"}) {
        SCOPED_TRACE(type);
        testing::CapturedLog captured("ImportLog");
        ImportLog::OpenOptions options;
        // Each round rewrites the same table files under temp, with only the type changed.
        options.mounts = mountsOfType(temp / "table", temp.path(), type);
        ImportLog log = ImportLog::open(path, options);
        EXPECT_EQ(log.journalMode(), "delete");
        EXPECT_THAT(captured.text(), HasSubstr("info: The import log is on a network file system (" + type + ")"));
        EXPECT_TRUE(log.isLanded(landed("IMG_1.jpg").identity));
        log.record(landed("IMG_" + type + ".jpg"));
    }
    ImportLog::OpenOptions local;
    // With ext4 in the table, the same file goes back to write-ahead logging, so the mode follows
    // each opening's mount table and not the mode the file was last left in.
    local.mounts = mountsOfType(temp / "table", temp.path(), "ext4");
    EXPECT_EQ(ImportLog::open(path, local).journalMode(), "wal");
}

// Makes SQLite's default file layer one without shared memory (its own "unix-dotfile"), for the
// life of the value.
class DefaultFileLayerWithoutSharedMemory {
public:
    // Saves the current default file layer, then registers SQLite's unix-dotfile layer as the
    // default (the second argument 1); when this build lacks it, nothing changes and available()
    // is false.
    DefaultFileLayerWithoutSharedMemory() : previous_(::sqlite3_vfs_find(nullptr)) {
        sqlite3_vfs* dotfile = ::sqlite3_vfs_find("unix-dotfile");
        if (dotfile != nullptr) ::sqlite3_vfs_register(dotfile, 1);
        available_ = dotfile != nullptr;
    }
    // Registers the saved layer as the default again, so later tests in the process get back the
    // layer they had.
    ~DefaultFileLayerWithoutSharedMemory() { ::sqlite3_vfs_register(previous_, 1); }
    bool available() const { return available_; }

private:
    sqlite3_vfs* previous_;
    bool available_ = false;
};

TEST(ImportLogJournal, WithoutSharedMemoryTheRollbackJournalIsKept) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    testing::CapturedLog captured("ImportLog");
    // Declared before the log, so it is destroyed after it: the default layer is restored only
    // once the log's connection has closed.
    const DefaultFileLayerWithoutSharedMemory noSharedMemory;
    if (!noSharedMemory.available()) GTEST_SKIP() << "this SQLite has no unix-dotfile file layer";
    ImportLog log = ImportLog::open(path);
    EXPECT_EQ(log.journalMode(), "delete");
    EXPECT_THAT(captured.text(), HasSubstr("info: Write-ahead logging cannot run for the import log here"));
    log.record(landed("IMG_1.jpg"));
    EXPECT_TRUE(log.isLanded(landed("IMG_1.jpg").identity));
}

// A FAT drive lets the log switch to write-ahead logging and then cannot make the memory it shares
// (its driver cannot size the "-shm" file): the log keeps the rollback journal there, writes
// work, and a log left in write-ahead-log mode there (made elsewhere and copied) is switched back
// with its records. Each case in a process of its own, which has not met the drive before.
TEST(ImportLogJournal, OnAFatDriveTheRollbackJournalIsKeptAndWritesWork) {
    // Two cases: a new log, and a log left in write-ahead-log mode by an earlier opening on an
    // ordinary disk and copied onto the drive.
    for (const bool leftInWriteAheadMode : {false, true}) {
        SCOPED_TRACE(leftInWriteAheadMode ? "a log left in write-ahead-log mode" : "a new log");
        TemporaryFolder temp;
        const fs::path earlier = temp / "earlier.sqlite";
        // Made and closed outside the child, on the temporary disk; closing folds the record into
        // the main file.
        if (leftInWriteAheadMode) {
            ImportLog log = ImportLog::open(earlier);
            ASSERT_EQ(log.journalMode(), "wal");
            log.record(landed("IMG_1.jpg"));
        }
        QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
            if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
            const fs::path drive = temp / "drive";
            const auto fat = testing::mountFatImage(temp / "fat.img", drive, 32);
            if (!fat.skip.empty()) return fat.skip;
            testing::ChildChecks checks;
            const fs::path path = drive / "Quillomar" / "import-log.sqlite";
            // Only the main file's bytes are copied, with no -wal, so the one record must already
            // be in the file.
            if (leftInWriteAheadMode) {
                fs::create_directories(path.parent_path());
                std::ifstream from(earlier, std::ios::binary);
                std::ofstream(path, std::ios::binary) << from.rdbuf();
            }
            testing::CapturedLog captured("ImportLog");
            // The records expected before this run writes: the copied record, or none for a new
            // log.
            const std::int64_t before = leftInWriteAheadMode ? 1 : 0;
            {
                ImportLog log = ImportLog::open(path);
                checks.expectEqual(log.journalMode(), std::string("delete"), "the journal");
                checks.expectEqual(log.landedCount(DeviceIdentifier("phone-1")), before, "the records kept");
                log.record(landed("IMG_2.jpg"));
                checks.expect(log.isLanded(landed("IMG_2.jpg").identity), "the record written is read back");
            }
            checks.expect(captured.text().find("info: Write-ahead logging does not work for the import log here") !=
                              std::string::npos,
                          "says why: " + captured.text());
            {
                // A second opening in the same process still keeps the rollback journal and sees
                // the record written just before.
                ImportLog again = ImportLog::open(path);
                checks.expectEqual(again.journalMode(), std::string("delete"), "the journal, opened again");
                checks.expectEqual(again.landedCount(DeviceIdentifier("phone-1")), before + 1, "the records, again");
                again.record(landed("IMG_3.jpg"));
            }
            // Another program finds the rollback journal in the file, and every record.
            SQLite::Database other(path.string(), SQLite::OPEN_READONLY);
            checks.expectEqual(other.execAndGet("PRAGMA journal_mode").getString(), std::string("delete"),
                               "the mode kept in the file");
            checks.expectEqual(other.execAndGet("SELECT count(*) FROM landed_file").getInt64(), before + 2,
                               "the rows in the file");
            return checks.result();
        });
    }
}

} // namespace
} // namespace quillomar
