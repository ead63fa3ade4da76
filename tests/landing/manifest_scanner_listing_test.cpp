// The manifest scanner: the folders it lists and what a phone never lists, its failures and
// cancellation, its count of the files found, and the manifest's own values.

#include "core/landing/manifest_scanner.h"

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_device_source.h"
#include "core/landing/import_log.h"
#include "core/landing/local_paths.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/manifest_scan_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/phone_folder.h"
#include "tests/support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Le;
using ::testing::Not;
using ::testing::SizeIs;
using testing::writeFile;
using namespace manifestTesting;

// --- The optional folders and what a phone never lists -----------------------------------------

struct RootsCase {
    const char* name;
    MediaRoots roots;
    std::vector<std::string> expected;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

class ScannedFolders : public ::testing::TestWithParam<RootsCase> {};

// One file is written in every folder that some switch could add. The expected paths are in the
// order the scan gives its candidates.
TEST_P(ScannedFolders, FollowTheSwitches) {
    TemporaryFolder phone;
    for (const char* path : {"DCIM/Camera/a.jpg", "DCIM/Screenshots/b.png", "Pictures/Screenshots/c.png",
                             "Pictures/d.jpg", "Download/e.jpg", "WhatsApp/Media/WhatsApp Images/f.jpg",
                             "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Video/g.mp4"}) {
        std::vector<std::string> components;
        // Splits the slash-separated path into the components DevicePath takes.
        for (auto part : fs::path(path)) components.push_back(part.string());
        writePhoneFile(phone.path(), DevicePath(components), 10, june2024);
    }
    FixtureDeviceSource source(phone.path());
    ImportLog log = ImportLog::inMemory();
    const Manifest manifest = ManifestScanner().scan(source, log, GetParam().roots);
    EXPECT_EQ(pathsOf(manifest.candidates), GetParam().expected);
}

// Each MediaRoots field is a switch. With all three false, only DCIM/Camera and Pictures are
// listed, and Pictures/Screenshots is dropped along with DCIM/Screenshots. Turning on the second
// field alone adds Download. With all three true, the screenshot folders and both WhatsApp folders
// are added too.
INSTANTIATE_TEST_SUITE_P(
    ManifestScanner, ScannedFolders,
    ::testing::Values(
        RootsCase{"Defaults",
                  MediaRoots::defaults(),
                  {"DCIM/Camera/a.jpg", "DCIM/Screenshots/b.png", "Pictures/Screenshots/c.png", "Pictures/d.jpg"}},
        RootsCase{"NoScreenshots", MediaRoots{false, false, false}, {"DCIM/Camera/a.jpg", "Pictures/d.jpg"}},
        RootsCase{"DownloadsWithoutScreenshots",
                  MediaRoots{false, true, false},
                  {"DCIM/Camera/a.jpg", "Pictures/d.jpg", "Download/e.jpg"}},
        RootsCase{"Everything",
                  MediaRoots{true, true, true},
                  {"DCIM/Camera/a.jpg", "DCIM/Screenshots/b.png", "Pictures/Screenshots/c.png", "Pictures/d.jpg",
                   "Download/e.jpg", "WhatsApp/Media/WhatsApp Images/f.jpg",
                   "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Video/g.mp4"}}),
    [](const ::testing::TestParamInfo<RootsCase>& info) { return std::string(info.param.name); });

struct UnlistedCase {
    const char* name;
    std::function<void(const fs::path& camera)> arrange;
};

void PrintTo(const UnlistedCase& c, std::ostream* os) { *os << c.name; }

class UnlistedEntry : public ::testing::TestWithParam<UnlistedCase> {};

// Next to one photo, an entry the phone does not list stands in none of the lists, even when the
// log records a file of that name.
TEST_P(UnlistedEntry, StandsInNoList) {
    TemporaryFolder phone;
    const fs::path camera = phone / "DCIM" / "Camera";
    writePhoneFile(phone.path(), {"DCIM", "Camera", "a.jpg"}, 10, june2024);
    // Places the entry under test beside a.jpg in DCIM/Camera before the fixture phone is read.
    GetParam().arrange(camera);
    FixtureDeviceSource source(phone.path());

    ImportLog log = ImportLog::inMemory();
    std::vector<ManifestProgress> progress;
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults(),
                                                     [&](const ManifestProgress& p) { progress.push_back(p); });
    EXPECT_THAT(pathsOf(manifest.candidates), ElementsAre("DCIM/Camera/a.jpg"));
    EXPECT_THAT(manifest.alreadyLanded, IsEmpty());
    EXPECT_THAT(manifest.skipped, IsEmpty());
    // A single progress report shows that the extra entry was not even counted as seen.
    EXPECT_THAT(progress, ElementsAre(ManifestProgress{1, 1, 0, 0}));
}

// Covers hidden files (empty or not), a file in a hidden folder, an unknown or missing extension,
// a symbolic link, a pipe, and a name that is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    ManifestScanner, UnlistedEntry,
    ::testing::Values(
        UnlistedCase{"HiddenFile", [](const fs::path& camera) { writeFile(camera / ".b.jpg", "x"); }},
        UnlistedCase{"HiddenEmptyFile", [](const fs::path& camera) { writeFile(camera / ".pending.jpg", ""); }},
        UnlistedCase{"FileInAHiddenFolder",
                     [](const fs::path& camera) {
                         fs::create_directories(camera / ".thumbnails");
                         writeFile(camera / ".thumbnails" / "b.jpg", "x");
                     }},
        UnlistedCase{"UnknownKind", [](const fs::path& camera) { writeFile(camera / "notes.txt", "x"); }},
        UnlistedCase{"NoExtension", [](const fs::path& camera) { writeFile(camera / "IMG_2", "x"); }},
        UnlistedCase{"LinkToAPhoto",
                     [](const fs::path& camera) { fs::create_symlink(camera / "a.jpg", camera / "b.jpg"); }},
        UnlistedCase{"Pipe",
                     [](const fs::path& camera) {
                         // Fails the case loudly if the pipe cannot be made, rather than testing a
                         // folder without it.
                         if (::mkfifo((camera / "b.jpg").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
                     }},
        UnlistedCase{"NameNotUtf8", [](const fs::path& camera) { writeFile(camera / "b\xFF.jpg", "x"); }}),
    [](const ::testing::TestParamInfo<UnlistedCase>& info) { return std::string(info.param.name); });

// --- Failures and cancellation -----------------------------------------------------------------

TEST(ManifestScanner, ALogThatCannotBeReadEndsTheScanBeforeThePhoneIsAsked) {
    TemporaryFolder temp;
    { ImportLog::open(temp / "log.sqlite"); }
    {
        SQLite::Database database((temp / "log.sqlite").string(), SQLite::OPEN_READWRITE);
        // The file is still a database after this, but it no longer holds the records.
        database.exec("DROP TABLE landed_file");
    }
    ImportLog log = ImportLog::open(temp / "log.sqlite");
    ListingSource source({phoneFile({"DCIM", "a.jpg"}, 1)});
    try {
        ManifestScanner().scan(source, log, MediaRoots::defaults());
        FAIL() << "the scan went on";
    } catch (const ImportLogError& error) {
        EXPECT_EQ(error.code(), ImportLogError::Code::storage);
        EXPECT_STREQ(error.what(), "The import log could not be read (no such table: landed_file).");
    }
    // No listing was ever asked for, so the log is read before the phone.
    EXPECT_EQ(source.listings(), 0);
}

// The listing gives two files and then fails. Progress is reported for both files, the phone's own
// exception reaches the caller, and the log has no summary line of files to copy.
TEST(ManifestScanner, AListingThatFailsEndsTheScanWithItsError) {
    struct PhoneGone : std::runtime_error {
        PhoneGone() : std::runtime_error("The phone went away.") {}
    };
    ListingSource source({phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2)},
                         std::make_exception_ptr(PhoneGone()));
    ImportLog log = ImportLog::inMemory();
    testing::CapturedLog captured("Manifest");
    int progressCalls = 0;
    EXPECT_THROW(
        ManifestScanner().scan(source, log, MediaRoots::defaults(), [&](const ManifestProgress&) { ++progressCalls; }),
        PhoneGone);
    EXPECT_EQ(progressCalls, 2);
    EXPECT_THAT(captured.text(), Not(HasSubstr("to copy")));
}

// A stop requested before the scan begins ends it before any listing. A stop requested during the
// first progress report ends it before a second report.
TEST(ManifestScanner, AStoppedScanThrowsCancellation) {
    ImportLog log = ImportLog::inMemory();
    const std::vector<MediaFile> files{phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2),
                                       phoneFile({"DCIM", "c.jpg"}, 3)};
    {
        std::stop_source stop;
        stop.request_stop();
        ListingSource source(files);
        EXPECT_THROW(ManifestScanner().scan(source, log, MediaRoots::defaults(), {}, stop.get_token()),
                     CancellationError);
        EXPECT_EQ(source.listings(), 0);
    }
    {
        std::stop_source stop;
        int progressCalls = 0;
        ListingSource source(files);
        EXPECT_THROW(ManifestScanner().scan(
                         source, log, MediaRoots::defaults(),
                         [&](const ManifestProgress& progress) {
                             ++progressCalls;
                             if (progress.seen == 1) stop.request_stop();
                         },
                         stop.get_token()),
                     CancellationError);
        EXPECT_EQ(progressCalls, 1);
    }
}

// A phone whose listing gives one file and then hangs until it is dropped.
class HangingSource final : public DeviceSource {
public:
    DeviceIdentifier identifier() const override { return phoneId; }
    std::string displayName() const override { return "Hanging phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        // The listing sends one file and then waits on a predicate that is never true. Only the
        // stream's stop token can wake it, so the listing ends only through cancellation.
        return spawnStream<MediaFile>("hanging-list", [](StreamSender<MediaFile>& sender) {
            sender.send(phoneFile({"DCIM", "a.jpg"}, 1));
            std::mutex mutex;
            std::condition_variable_any dropped;
            std::unique_lock lock(mutex);
            dropped.wait(lock, sender.stopToken(), [] { return false; });
        });
    }
    Stream<Chunk> readFile(const MediaFile&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }
};

// The stopper waits for the first progress report, then 20 ms more so the scan is blocked on the
// silent phone, and only then requests the stop.
TEST(ManifestScanner, StoppingWhileThePhoneIsSilentThrowsCancellation) {
    HangingSource source;
    ImportLog log = ImportLog::inMemory();
    std::stop_source stop;
    std::atomic<int> progressCalls = 0;
    std::jthread stopper([&] {
        while (progressCalls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    EXPECT_THROW(
        ManifestScanner().scan(
            source, log, MediaRoots::defaults(), [&](const ManifestProgress&) { ++progressCalls; }, stop.get_token()),
        CancellationError);
    // Only the one file that was sent was reported before the cancellation.
    EXPECT_EQ(progressCalls, 1);
}

// --- The count of files found -------------------------------------------------------------------

// A phone that finds all its files before it lists them, as while it describes a folder: it counts
// them into `found` first, then yields them. With `goesOn`, it then waits until the scan drops it
// and tells one more count, as a folder listing under way would.
class FindingAheadSource final : public DeviceSource {
public:
    explicit FindingAheadSource(std::vector<MediaFile> files, bool goesOn = false)
        : files_(std::move(files)), goesOn_(goesOn) {}

    DeviceIdentifier identifier() const override { return phoneId; }
    std::string displayName() const override { return "Finding phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return Stream<MediaFile>::of(files_); }
    // This overload gets the found callback. It reports counts 1 to n before it sends any file, so
    // the count runs ahead of the files taken.
    Stream<MediaFile> listMediaFiles(const MediaRoots&, FoundCount found) override {
        return spawnStream<MediaFile>("finding-list", [this, found](StreamSender<MediaFile>& sender) {
            for (std::size_t count = 1; count <= files_.size(); ++count) found(static_cast<std::int64_t>(count));
            for (const MediaFile& file : files_) sender.send(file);
            if (!goesOn_) return;
            std::mutex mutex;
            std::condition_variable_any dropped;
            std::unique_lock lock(mutex);
            dropped.wait(lock, sender.stopToken(), [] { return false; });
            // This count comes only after the scan has dropped the stream, so the scan must not
            // pass it on.
            found(static_cast<std::int64_t>(files_.size()) + 1);
        });
    }
    Stream<Chunk> readFile(const MediaFile&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

private:
    std::vector<MediaFile> files_;
    bool goesOn_;
};

// The count runs ahead of the files taken while the phone finds them, falls back by a file the
// phone listed twice, and ends on the files taken.
TEST(ManifestScanner, CountsFilesFoundBeforeTheyAreTakenAndEndsOnTheFilesTaken) {
    const MediaFile a = phoneFile({"DCIM", "a.jpg"}, 1);
    const MediaFile b = phoneFile({"DCIM", "b.jpg"}, 2);
    const MediaFile c = phoneFile({"DCIM", "c.jpg"}, 3);
    // The file a is listed twice, so four files are found but only three distinct files are taken.
    FindingAheadSource source({a, b, a, c});
    ImportLog log = ImportLog::inMemory();
    std::vector<std::int64_t> found;
    std::vector<std::int64_t> seenWhenFound;
    std::int64_t seen = 0;
    const Manifest manifest = ManifestScanner().scan(
        source, log, MediaRoots::defaults(), [&](const ManifestProgress& progress) { seen = progress.seen; }, {},
        [&](std::int64_t count) {
            found.push_back(count);
            seenWhenFound.push_back(seen);
        });

    EXPECT_THAT(manifest.candidates, ElementsAre(a, b, c));
    // Found 1 to 4; then taken a, b, a again (3 distinct at most), c.
    EXPECT_THAT(found, ElementsAre(1, 2, 3, 4, 4, 4, 3, 3));
    // The duplicate a is taken only once, so the last progress shows 3 seen.
    EXPECT_EQ(seen, 3);
    // Each count reported must be no less than the files already seen when it was reported.
    for (std::size_t index = 0; index < found.size(); ++index) EXPECT_GE(found[index], seenWhenFound[index]);
}

// A phone that is not asked for its count runs as before, and a scan asked for none gives the
// phone no callback to call.
TEST(ManifestScanner, WithoutAFoundCallbackThePlainListingIsAsked) {
    // No found callback is given, so the plain listing is used and still yields the one file.
    FindingAheadSource source({phoneFile({"DCIM", "a.jpg"}, 1)});
    ImportLog log = ImportLog::inMemory();
    EXPECT_THAT(ManifestScanner().scan(source, log, MediaRoots::defaults()).candidates, SizeIs(1));

    // ListingSource does not override the counting listing, and the scan still reports one count
    // per file taken: 1, then 2.
    ListingSource plain({phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2)});
    std::vector<std::int64_t> found;
    ManifestScanner().scan(plain, log, MediaRoots::defaults(), {}, {},
                           [&](std::int64_t count) { found.push_back(count); });
    EXPECT_THAT(found, ElementsAre(1, 2));
}

// A listing that goes on while the scan unwinds tells the scan's caller nothing more.
TEST(ManifestScanner, AListingThatGoesOnAfterTheScanStoppedTellsNothingMore) {
    // With goesOn, the listing reports a third count after it is dropped.
    FindingAheadSource source({phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2)}, true);
    ImportLog log = ImportLog::inMemory();
    std::vector<std::int64_t> found;
    EXPECT_THROW(ManifestScanner().scan(
                     source, log, MediaRoots::defaults(),
                     [](const ManifestProgress&) { throw std::runtime_error("the caller gives up"); }, {},
                     [&](std::int64_t count) { found.push_back(count); }),
                 std::runtime_error);
    // The late count of 3 must never reach the caller.
    EXPECT_THAT(found, Each(Le(2)));
}

// --- The manifest's own values -----------------------------------------------------------------

TEST(Manifest, CountsBytesAndLimitsOnlyTheCandidates) {
    const MediaFile a = phoneFile({"a.jpg"}, 10);
    const MediaFile b = phoneFile({"b.jpg"}, 20);
    const MediaFile c = phoneFile({"c.jpg"}, 30);
    const MediaFile d = phoneFile({"d.jpg"}, 5);
    const SkippedFile e{phoneFile({"e.jpg"}, 0), SkippedFile::Reason::emptyFile};
    // The fields are in this order: the phone, the candidates a, b and c, the already landed d,
    // and the skipped e.
    const Manifest manifest{phoneId, {a, b, c}, {d}, {e}};

    EXPECT_FALSE(manifest.isEmpty());
    // 10 + 20 + 30 = 60 candidate bytes. Only d's 5 bytes count as already landed, and skipped e
    // adds nothing.
    EXPECT_EQ(manifest.candidateBytes(), 60u);
    EXPECT_EQ(manifest.alreadyLandedBytes(), 5u);

    struct Case {
        std::size_t count;
        std::vector<MediaFile> expected;
    };
    // limited keeps the first count candidates in order and leaves the landed and skipped lists as
    // they are. A limit past the number of candidates keeps all of them.
    for (const Case& limit : {Case{0, {}}, Case{1, {a}}, Case{3, {a, b, c}}, Case{10, {a, b, c}}}) {
        const Manifest limited = manifest.limited(limit.count);
        EXPECT_EQ(limited, (Manifest{phoneId, limit.expected, {d}, {e}})) << limit.count;
        EXPECT_EQ(limited.isEmpty(), limit.expected.empty()) << limit.count;
    }

    const Manifest nothingToCopy{phoneId, {}, {d}, {e}};
    // isEmpty looks only at the candidates, so a manifest with landed and skipped files but
    // nothing to copy is empty.
    EXPECT_TRUE(nothingToCopy.isEmpty());
    EXPECT_EQ(nothingToCopy.candidateBytes(), 0u);
}

// Sums saturate. For the candidates, (most - 1) + 1 reaches exactly the largest value. For the
// landed files, most + 2 + 3 would go past it and stays at most.
TEST(Manifest, AByteSumPastTheRangeStaysAtItsLargestValue) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const Manifest manifest{phoneId,
                            {phoneFile({"a.jpg"}, most - 1), phoneFile({"b.jpg"}, 1)},
                            {phoneFile({"c.jpg"}, most), phoneFile({"d.jpg"}, 2), phoneFile({"e.jpg"}, 3)},
                            {}};
    EXPECT_EQ(manifest.candidateBytes(), most);
    EXPECT_EQ(manifest.alreadyLandedBytes(), most);
}

TEST(SkippedFile, ReasonRawValues) {
    // The raw value is the exact spelling, and parsing it back gives the same reason.
    EXPECT_EQ(rawValue(SkippedFile::Reason::emptyFile), "emptyFile");
    EXPECT_EQ(skippedFileReasonFromRawValue("emptyFile"), SkippedFile::Reason::emptyFile);
    // Parsing is exact: an empty string, a different capital letter or a trailing space all give
    // no reason.
    for (const char* text : {"", "EmptyFile", "emptyfile", "emptyFile "})
        EXPECT_EQ(skippedFileReasonFromRawValue(text), std::nullopt) << text;
}

} // namespace
} // namespace quillomar
