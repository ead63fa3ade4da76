// A damaged import log: reported and left alone by a plain opening, moved aside with its
// companions (and a new log started) when the opening is asked to, and never mistaken for damage
// when it is merely locked, read-only or on a full disk.

#include "core/landing/import_log.h"

#include "tests/landing/landed_records.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/printers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <regex>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;
using Cause = ImportLogError::Cause;

// Shorthand over the shared record builder, so each test names a landed file by its file name
// alone; the later isLanded checks build the same name again and expect it to match the record
// written earlier.
LandedFile landed(const std::string& name) { return testing::landedRecord(name); }

// Runs the body and hands back the ImportLogError it throws, or nothing if the body finishes; any
// other exception passes straight through to the test, so only this error type counts as a
// reported failure.
std::optional<ImportLogError> importLogErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ImportLogError& error) {
        return error;
    }
    return std::nullopt;
}

// Asks the opening to move a damaged log aside and start a new one in its place, instead of only
// reporting it; every other option keeps its default.
ImportLog::OpenOptions startingAnew() {
    ImportLog::OpenOptions options;
    options.startAnewWhenDamaged = true;
    return options;
}

// A log of 50 records spanning several pages, as its bytes, closed.
std::string validLog(const fs::path& folder) {
    // The log is built in the given folder and removed once its bytes are read, so the folder is
    // left as it was and only the bytes remain for the damage cases to cut from.
    const fs::path path = folder / "valid.sqlite";
    {
        ImportLog log = ImportLog::open(path);
        // Fifty records make the file large enough for the three-page check in SetUp.
        for (int i = 0; i < 50; ++i) log.record(landed("IMG_" + std::to_string(i) + ".jpg"));
    }
    std::string bytes = readFile(path);
    fs::remove(path);
    return bytes;
}

// One kind of damage: label names the test instance, and damage maps the bytes of a valid log to
// the bytes written in its place. Cases that ignore their argument write content unrelated to any
// log.
struct DamagedCase {
    std::string label;
    std::function<std::string(const std::string& validLog)> damage;
};

// Kept in a function-local static so the suite can take the cases by reference. The first three
// hold no SQLite header at all; the next two keep the 16-byte magic string or the whole 100-byte
// header and then turn to pattern bytes; the truncations cut inside the header, after exactly one
// page, or at half, so a 20480-byte log keeps 10240 bytes.
const std::vector<DamagedCase>& damagedCases() {
    static const std::vector<DamagedCase> cases{
        {"Garbage", [](const std::string&) { return testing::patternBytes(10000); }},
        {"Text", [](const std::string&) { return std::string("not a database at all\n"); }},
        {"OneByte", [](const std::string&) { return std::string("S"); }},
        {"SQLiteHeaderThenGarbage",
         [](const std::string& valid) { return valid.substr(0, 16) + testing::patternBytes(10000, 2); }},
        {"WholeHeaderThenGarbage",
         [](const std::string& valid) { return valid.substr(0, 100) + testing::patternBytes(10000, 3); }},
        {"TruncatedInTheHeader", [](const std::string& valid) { return valid.substr(0, 50); }},
        {"TruncatedAfterTheFirstPage", [](const std::string& valid) { return valid.substr(0, 4096); }},
        {"TruncatedInTheMiddle", [](const std::string& valid) { return valid.substr(0, valid.size() / 2); }},
        {"LastPageOverwritten",
         [](const std::string& valid) {
             // The file keeps its length: the log minus its last 4096 bytes, plus 4096 pattern
             // bytes, so this damage cannot be told from the size alone.
             return valid.substr(0, valid.size() - 4096) + testing::patternBytes(4096, 4);
         }},
    };
    return cases;
}

class DamagedLog : public ::testing::TestWithParam<DamagedCase> {
protected:
    TemporaryFolder temp;
    // Declared after temp because members are built in declaration order; placed before it, this
    // line would read a folder not yet made.
    const fs::path path = temp / "import-log.sqlite";
    std::string damaged;

    void SetUp() override {
        const std::string valid = validLog(temp.path());
        // With three or more pages, truncating after the first page still leaves pages out, and
        // overwriting the last page still keeps the first, so no two cases collapse into the same
        // file.
        ASSERT_GE(valid.size(), 3u * 4096) << "the log spans several pages";
        damaged = GetParam().damage(valid);
        writeFile(path, damaged);
    }
};

TEST_P(DamagedLog, IsReportedAndLeftExactlyAsItWasByAPlainOpening) {
    // The body goes on to read and write after opening, so damage that the opening itself lets
    // through must still surface on first use; the error may come from any of the three steps.
    const auto error = importLogErrorOf([&] {
        ImportLog log = ImportLog::open(path);
        (void)log.landedFiles(DeviceIdentifier("phone-1"));
        log.record(landed("new.jpg"));
    });
    ASSERT_TRUE(error.has_value()) << "the damage went unnoticed";
    EXPECT_EQ(error->code(), ImportLogError::Code::storage);
    EXPECT_EQ(error->cause(), Cause::damaged) << error->what();
    EXPECT_THAT(error->what(), ::testing::HasSubstr(path.string() + " is damaged."));
    // A plain opening must not repair, truncate or rename: the bytes stay identical and no
    // companion file or new log appears in the folder.
    EXPECT_EQ(readFile(path), damaged) << "the file was changed";
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"import-log.sqlite"});
}

TEST_P(DamagedLog, IsSetAsideUnderADatedNameAndANewLogIsStarted) {
    // With startAnewWhenDamaged the opening succeeds: damagedLogSetAside tells where the old file
    // went, and the new log at the same path starts empty, takes a write and uses write-ahead
    // logging.
    std::optional<fs::path> aside;
    {
        ImportLog log = ImportLog::open(path, startingAnew());
        aside = log.damagedLogSetAside();
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(log.landedCount(DeviceIdentifier("phone-1")), 0);
        log.record(landed("new.jpg"));
        EXPECT_EQ(log.journalMode(), "wal");
    }
    // The set-aside file stays beside the log, named import-log.damaged- followed by a stamp of
    // four, two, two and six digits separated by dashes.
    EXPECT_EQ(aside->parent_path(), temp.path());
    EXPECT_TRUE(std::regex_match(aside->filename().string(),
                                 std::regex(R"(import-log\.damaged-\d{4}-\d\d-\d\d-\d{6}\.sqlite)")))
        << *aside;
    // Moved, not rewritten: its bytes equal the damaged ones, and once the new log has closed the
    // folder holds exactly the two names, with no companions left over.
    EXPECT_EQ(readFile(*aside), damaged) << "the damaged file was not kept as it was";
    EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"import-log.sqlite", aside->filename().string()}));
    // The new log is sound, and opening it again sets nothing aside.
    ImportLog again = ImportLog::open(path, startingAnew());
    EXPECT_FALSE(again.damagedLogSetAside().has_value());
    EXPECT_TRUE(again.isLanded(landed("new.jpg").identity));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedLog, ::testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return info.param.label; });

TEST(DamagedImportLog, ItsCompanionsMoveWithItUntouched) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    const std::string damaged = testing::patternBytes(9000, 5);
    writeFile(path, damaged);
    // Each companion gets its own pattern bytes, so a swap or a truncation between them would show
    // in the comparison below.
    const std::map<std::string, std::string> companions{{"-wal", testing::patternBytes(5000, 6)},
                                                         {"-shm", testing::patternBytes(32768, 7)},
                                                         {"-journal", testing::patternBytes(3000, 8)}};
    // Companions sit at the log's path plus the suffix, the names SQLite uses beside a database.
    for (const auto& [suffix, bytes] : companions) writeFile(path.string() + suffix, bytes);

    fs::path aside;
    {
        ImportLog log = ImportLog::open(path, startingAnew());
        ASSERT_TRUE(log.damagedLogSetAside().has_value());
        aside = *log.damagedLogSetAside();
        log.record(landed("new.jpg"));
    }
    EXPECT_EQ(readFile(aside), damaged);
    std::set<std::string> expected{"import-log.sqlite", aside.filename().string()};
    // Each companion must follow the damaged file under its new name plus the same suffix, byte
    // for byte; none may stay under the live log's name, where the new log would meet a stale
    // write-ahead log or journal.
    for (const auto& [suffix, bytes] : companions) {
        EXPECT_EQ(readFile(aside.string() + suffix), bytes) << suffix;
        expected.insert(aside.filename().string() + suffix);
    }
    EXPECT_EQ(namesIn(temp.path()), expected) << "the new log met the old one's companions";
    // Reopening without options finds the record, so the new log was not mixed with the companions
    // that moved away.
    EXPECT_TRUE(ImportLog::open(path).isLanded(landed("new.jpg").identity));
}

// An empty file alone is a new log (see AnEmptyFileIsANewLogNotDamage); with a non-empty -wal
// beside it, the empty file is set aside together with the -wal instead of the -wal being dropped.
TEST(DamagedImportLog, AnEmptyFileBesideAWriteAheadLogIsSetAsideWithItNotEmptied) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    {
        // A write-ahead log with records in it, from a log whose file was then emptied.
        SQLite::Database writer((temp / "source.sqlite").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Write-ahead logging with automatic checkpoints off keeps the inserted row in
        // source.sqlite-wal rather than folding it into the database file.
        writer.exec("PRAGMA journal_mode = WAL");
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        writer.exec("CREATE TABLE t (x)");
        writer.exec("INSERT INTO t VALUES (1)");
        // Copied while writer is still open, since closing the last connection checkpoints and
        // removes the -wal.
        fs::copy_file(temp / "source.sqlite-wal", path.string() + "-wal");
    }
    fs::remove(temp / "source.sqlite");
    // The log becomes an empty file paired with another database's non-empty -wal.
    writeFile(path, "");
    const std::string wal = readFile(path.string() + "-wal");
    ASSERT_FALSE(wal.empty());

    ImportLog log = ImportLog::open(path, startingAnew());
    ASSERT_TRUE(log.damagedLogSetAside().has_value());
    // Both keep their content: the set-aside file is still empty and its -wal is identical to the
    // one written.
    EXPECT_EQ(readFile(*log.damagedLogSetAside()), "");
    EXPECT_EQ(readFile(log.damagedLogSetAside()->string() + "-wal"), wal);
}

TEST(DamagedImportLog, DamagedTwiceInOneSecondTakesTheNextName) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    std::set<fs::path> asides;
    // Three rounds run fast enough to share a stamp with a resolution of one second, so each
    // opening must pick a name not yet taken; three distinct existing files prove it.
    for (int round = 0; round < 3; ++round) {
        // A different seed per round makes each damaged file differ; this overwrites the log the
        // previous round started.
        writeFile(path, testing::patternBytes(5000, static_cast<unsigned>(round)));
        // The temporary log is destroyed at the end of this statement, closing it before the next
        // round overwrites its file.
        asides.insert(*ImportLog::open(path, startingAnew()).damagedLogSetAside());
    }
    EXPECT_EQ(asides.size(), 3u);
    for (const auto& aside : asides) EXPECT_TRUE(fs::exists(aside)) << aside;
}

TEST(DamagedImportLog, AnEmptyFileIsANewLogNotDamage) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    writeFile(path, "");
    // An empty file with nothing beside it is where a new log starts: nothing is set aside, and
    // after a record the log is still under its own name.
    ImportLog log = ImportLog::open(path, startingAnew());
    EXPECT_FALSE(log.damagedLogSetAside().has_value());
    log.record(landed("IMG_1.jpg"));
    EXPECT_EQ(namesIn(temp.path()).count("import-log.sqlite"), 1u);
}

TEST(DamagedImportLog, ALockedLogIsBusyNotDamaged) {
    TemporaryFolder temp;
    const fs::path path = temp / "import-log.sqlite";
    { ImportLog::open(path).record(landed("IMG_1.jpg")); }
    // This connection, in exclusive locking mode, holds an open exclusive transaction with an
    // uncommitted write, so the opening below cannot reach the file.
    SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
    other.exec("PRAGMA locking_mode = EXCLUSIVE");
    other.exec("BEGIN EXCLUSIVE");
    // schema_migrations exists because ImportLog made this file just above.
    other.exec("INSERT INTO schema_migrations (identifier) VALUES ('held')");
    ImportLog::OpenOptions options = startingAnew();
    // A short busy timeout makes the opening give up quickly instead of waiting for the lock.
    options.busyTimeout = std::chrono::milliseconds(100);
    const auto error = importLogErrorOf([&] { ImportLog::open(path, options); });
    ASSERT_TRUE(error.has_value());
    // Busy is not damage even with startAnewWhenDamaged: after the rollback the log is still there
    // and no name in the folder contains damaged.
    EXPECT_EQ(error->cause(), Cause::busy) << error->what();
    EXPECT_STREQ(error->what(), "The import log could not be opened: another program is using it.");
    other.exec("ROLLBACK");
    EXPECT_EQ(namesIn(temp.path()).count("import-log.sqlite"), 1u);
    for (const auto& name : namesIn(temp.path())) EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
}

// In a child with a private mount namespace: a tmpfs at `folder` holding what `prepare` writes,
// then made read-only (`readOnly`) or filled to the last block.
std::string onASmallDisk(const fs::path& folder, bool readOnly, const std::function<void(const fs::path&)>& prepare,
                         const std::function<std::string(const fs::path&)>& check) {
    return testing::runInChild([&]() -> std::string {
        // A step that cannot be done on this machine returns its text, which becomes the child's
        // result, like the SKIP text below, instead of a failure.
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountTmpfs(folder, 512); !skip.empty()) return skip;
        // prepare runs while the tmpfs is still writable, so what it writes is on the disk before
        // the disk is made read-only or full.
        prepare(folder);
        if (readOnly) {
            // Remounting the same tmpfs in place with MS_RDONLY keeps what prepare wrote and
            // refuses any later write.
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return "SKIP: the tmpfs cannot be made read-only";
        } else {
            // Writes 4096-byte blocks until a write fails; the loop ends on the first failed
            // write, once the tmpfs has no room left.
            std::ofstream filler(folder / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
        }
        return check(folder);
    });
}

// Names in std::set order, each followed by a space, so the whole folder can be compared as one
// string in the child's checks.
std::string names(const fs::path& folder) {
    std::string text;
    for (const auto& name : namesIn(folder)) text += name + " ";
    return text;
}

TEST(DamagedImportLog, AReadOnlyLogIsReadNotSetAside) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&] {
        return onASmallDisk(
            temp / "data", true,
            [](const fs::path& folder) {
                // A real log with one record, made before the disk turns read-only.
                ImportLog log = ImportLog::open(folder / "import-log.sqlite");
                log.record(landed("IMG_1.jpg"));
            },
            [](const fs::path& folder) -> std::string {
                testing::ChildChecks checks;
                const fs::path path = folder / "import-log.sqlite";
                // On a read-only disk an unwritable file must not pass for damage: nothing is set
                // aside, the old record reads back, and only the write fails, with a sentence
                // naming the path.
                ImportLog log = ImportLog::open(path, startingAnew());
                checks.expect(!log.damagedLogSetAside().has_value(), "set aside");
                checks.expect(log.isLanded(landed("IMG_1.jpg").identity), "the record cannot be read");
                const auto error = importLogErrorOf([&] { log.record(landed("IMG_2.jpg")); });
                checks.expect(error.has_value(), "a record on a read-only disk was accepted");
                if (error) {
                    checks.expectEqual(std::string(error->what()),
                                       "The import log could not be saved: " + path.string() +
                                           " cannot be written to.",
                                       "sentence");
                }
                // The folder holds only the log: no companion or set-aside file appears on the
                // read-only disk.
                checks.expectEqual(names(folder), std::string("import-log.sqlite "), "names");
                return checks.result();
            });
    });
}

TEST(DamagedImportLog, AFullDiskSaysSoAndSetsNothingAside) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&] {
        return onASmallDisk(
            temp / "data", false, [](const fs::path& folder) { writeFile(folder / "import-log.sqlite", ""); },
            [](const fs::path& folder) -> std::string {
                testing::ChildChecks checks;
                const auto error =
                    importLogErrorOf([&] { ImportLog::open(folder / "import-log.sqlite", startingAnew()); });
                checks.expect(error.has_value(), "a log was started on a full disk");
                if (error) {
                    checks.expectEqual(std::string(error->what()),
                                       std::string("A new import log could not be started: the disk holding it is "
                                                   "full."),
                                       "sentence");
                }
                // Only the filler and the untouched empty log remain, in set order.
                checks.expectEqual(names(folder), std::string("filler import-log.sqlite "), "names");
                return checks.result();
            });
    });
}

// On a full disk the damaged bytes are still set aside but the new log cannot be started; the
// error carries setAside, so its sentence can tell the user where the kept bytes are.
TEST(DamagedImportLog, OnAFullDiskItIsSetAsideAndTheUserToldWhere) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&] {
        return onASmallDisk(
            temp / "data", false,
            [](const fs::path& folder) { writeFile(folder / "import-log.sqlite", testing::patternBytes(8192)); },
            [](const fs::path& folder) -> std::string {
                testing::ChildChecks checks;
                const auto error =
                    importLogErrorOf([&] { ImportLog::open(folder / "import-log.sqlite", startingAnew()); });
                checks.expect(error.has_value(), "a log was started on a full disk");
                // Without an error there is nothing more to check; the reads below are also
                // guarded by setAside, since it is dereferenced.
                if (!error) return checks.result();
                checks.expect(error->setAside().has_value(), "no set-aside file");
                if (error->setAside()) {
                    checks.expectEqual(readFile(*error->setAside()), testing::patternBytes(8192), "kept bytes");
                    checks.expectEqual(std::string(error->what()),
                                       "The damaged import log was set aside as " + error->setAside()->string() +
                                           ". A new import log could not be started: the disk holding it is full.",
                                       "sentence");
                }
                return checks.result();
            });
    });
}

} // namespace
} // namespace quillomar
