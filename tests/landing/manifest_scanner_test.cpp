#include "core/landing/manifest_scanner.h"

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_device_source.h"
#include "core/landing/import_log.h"
#include "core/landing/local_paths.h"
#include "tests/landing/landing_test_support.h"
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

const DeviceIdentifier phoneId("phone-1");
const Instant june2024 = instantFromSecondsSince1970(1718000000);

MediaFile phoneFile(DevicePath path, std::uint64_t size, std::optional<Instant> modifiedAt = june2024) {
    const std::string handle = path.description();
    return MediaFile(phoneId, std::nullopt, std::move(path), size, modifiedAt, MediaKind::photo, SourceHandle(handle));
}

LandedFile landedAt(const MediaFileIdentity& identity, const fs::path& destination, double secondsSince1970 = 1.0e9) {
    return LandedFile{identity, std::string(64, 'a'), destination, instantFromSecondsSince1970(secondsSince1970)};
}

void writeCopy(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    writeFile(file, std::string(size, 'x'));
}

std::vector<std::string> pathsOf(const std::vector<MediaFile>& files) {
    std::vector<std::string> paths;
    for (const MediaFile& file : files) paths.push_back(file.path.description());
    return paths;
}

std::vector<std::string> pathsOf(const std::vector<SkippedFile>& files) {
    std::vector<std::string> paths;
    for (const SkippedFile& skipped : files) paths.push_back(skipped.file.path.description());
    return paths;
}

// A phone whose listing is given: the files in order, then optionally a failure. Counts how often
// it was asked for a listing and keeps the roots it was asked with.
class ListingSource final : public DeviceSource {
public:
    explicit ListingSource(std::vector<MediaFile> files, std::exception_ptr failure = nullptr)
        : files_(std::move(files)), failure_(std::move(failure)) {}

    int listings() const { return listings_; }
    // What volumes() answers; absent at first, as for a phone that cannot tell.
    std::optional<Volumes> reportedVolumes;
    int volumeQuestions = 0;
    std::optional<Volumes> volumes(std::stop_token) override {
        ++volumeQuestions;
        return reportedVolumes;
    }

    DeviceIdentifier identifier() const override { return phoneId; }
    std::string displayName() const override { return "Listing phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        ++listings_;
        return Stream<MediaFile>(std::make_unique<Listing>(files_, failure_));
    }
    Stream<Chunk> readFile(const MediaFile&) override {
        return Stream<Chunk>::failing(std::make_exception_ptr(std::runtime_error("not readable")));
    }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

private:
    class Listing final : public Stream<MediaFile>::Source {
    public:
        Listing(std::vector<MediaFile> files, std::exception_ptr failure)
            : files_(std::move(files)), failure_(std::move(failure)) {}
        std::optional<MediaFile> next(std::stop_token) override {
            if (at_ < files_.size()) return files_[at_++];
            if (failure_) std::rethrow_exception(failure_);
            return std::nullopt;
        }

    private:
        std::vector<MediaFile> files_;
        std::exception_ptr failure_;
        std::size_t at_ = 0;
    };

    std::vector<MediaFile> files_;
    std::exception_ptr failure_;
    std::atomic<int> listings_ = 0;
};

// The real rule for drives, with `driveFolder` added as one more folder where drives are mounted.
ManifestScanner scannerWithDriveFolder(const fs::path& driveFolder) {
    return ManifestScanner([driveFolder](const fs::path& folder) {
        return localPaths::isUnpluggedDriveFolder(folder) || folder == driveFolder;
    });
}

// --- Sorting one recorded file by what stands where its copy landed ----------------------------

enum class Sorted { candidate, alreadyLanded, skipped };

struct CopyCase {
    const char* name;
    std::uint64_t phoneSize;
    // Where the copy was recorded, under the test folder; the folder "media" plays a folder where
    // drives are mounted.
    const char* destination;
    // Arranges what stands at the recorded destination (`copy`) under the test folder (`root`).
    std::function<void(const fs::path& root, const fs::path& copy)> arrange;
    Sorted expected;
    // Changes the identity the log records; absent for no record at all.
    std::optional<std::function<void(MediaFileIdentity&)>> recordedAs = [](MediaFileIdentity&) {};
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class LandedCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(LandedCopy, DecidesWhereTheFileGoes) {
    const CopyCase& c = GetParam();
    TemporaryFolder temp;
    fs::create_directories(temp / "media");
    const fs::path copy = temp.path() / c.destination;
    const MediaFile file = phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, c.phoneSize);

    ImportLog log = ImportLog::inMemory();
    if (c.recordedAs) {
        MediaFileIdentity identity = file.identity();
        (*c.recordedAs)(identity);
        log.record(landedAt(identity, copy));
    }
    c.arrange(temp.path(), copy);

    ListingSource source({file});
    const Manifest manifest = scannerWithDriveFolder(temp / "media").scan(source, log, MediaRoots::defaults());

    EXPECT_EQ(manifest.device, phoneId);
    const std::vector<MediaFile> one{file};
    EXPECT_EQ(manifest.candidates, c.expected == Sorted::candidate ? one : std::vector<MediaFile>{});
    EXPECT_EQ(manifest.alreadyLanded, c.expected == Sorted::alreadyLanded ? one : std::vector<MediaFile>{});
    if (c.expected == Sorted::skipped) {
        EXPECT_THAT(manifest.skipped, ElementsAre(SkippedFile{file, SkippedFile::Reason::emptyFile}));
    } else {
        EXPECT_THAT(manifest.skipped, IsEmpty());
    }
}

auto copyOfSize(std::uint64_t size) {
    return [size](const fs::path&, const fs::path& copy) { writeCopy(copy, size); };
}

// Records the file with its date moved by `shift`.
std::optional<std::function<void(MediaFileIdentity&)>> shiftedBy(std::chrono::microseconds shift) {
    return [shift](MediaFileIdentity& identity) { identity.modifiedAt = *identity.modifiedAt + shift; };
}

INSTANTIATE_TEST_SUITE_P(
    ManifestScanner, LandedCopy,
    ::testing::Values(
        CopyCase{"NotRecorded", 10, "Photos/IMG_1.jpg", copyOfSize(10), Sorted::candidate, std::nullopt},
        CopyCase{"CopyOfTheRecordedSize", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::alreadyLanded},
        CopyCase{"CopyOneByteLarger", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(11), Sorted::candidate},
        CopyCase{"CopyOneByteSmaller", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(9), Sorted::candidate},
        CopyCase{"CopyDeletedItsFolderRemains", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path&, const fs::path& copy) { fs::create_directories(copy.parent_path()); },
                 Sorted::candidate},
        CopyCase{"CopyAndItsFoldersGoneOnAVisibleDisk", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path&, const fs::path&) {}, Sorted::candidate},
        CopyCase{"ALinkToACopyOfTheRecordedSize", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path& root, const fs::path& copy) {
                     writeCopy(root / "elsewhere" / "IMG_1.jpg", 10);
                     fs::create_directories(copy.parent_path());
                     fs::create_symlink(root / "elsewhere" / "IMG_1.jpg", copy);
                 },
                 Sorted::alreadyLanded},
        CopyCase{"ABrokenLink", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path& root, const fs::path& copy) {
                     fs::create_directories(copy.parent_path());
                     fs::create_symlink(root / "gone.jpg", copy);
                 },
                 Sorted::candidate},
        CopyCase{"FolderReachedThroughALink", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path& root, const fs::path& copy) {
                     writeCopy(root / "real" / "06" / "IMG_1.jpg", 10);
                     fs::create_directories(root / "Photos");
                     fs::create_directory_symlink(root / "real", copy.parent_path().parent_path());
                 },
                 Sorted::alreadyLanded},
        CopyCase{"DriveNotPluggedIn", 10, "media/Drive/Photos/2024/06/IMG_1.jpg",
                 [](const fs::path&, const fs::path&) {}, Sorted::alreadyLanded},
        CopyCase{"DrivePluggedInWithoutTheCopy", 10, "media/Drive/Photos/2024/06/IMG_1.jpg",
                 [](const fs::path& root, const fs::path&) { fs::create_directories(root / "media" / "Drive"); },
                 Sorted::candidate},
        CopyCase{"DrivePluggedInWithTheCopy", 10, "media/Drive/Photos/2024/06/IMG_1.jpg", copyOfSize(10),
                 Sorted::alreadyLanded},
        CopyCase{
            "RecordedWithAnotherDate", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::candidate,
            [](MediaFileIdentity& identity) { identity.modifiedAt = *identity.modifiedAt + std::chrono::seconds(1); }},
        // The computer's time zone changed since the file landed: the dates the phone reports moved.
        CopyCase{"RecordedAnHourEarlierInAnotherTimeZone", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10),
                 Sorted::alreadyLanded, shiftedBy(-std::chrono::hours(1))},
        CopyCase{"RecordedFiveHoursFortyFiveLaterInAnotherTimeZone", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10),
                 Sorted::alreadyLanded, shiftedBy(std::chrono::hours(5) + std::chrono::minutes(45))},
        CopyCase{"RecordedSevenMinutesOff", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::candidate,
                 shiftedBy(std::chrono::minutes(7))},
        CopyCase{"RecordedTwentySevenHoursOff", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::candidate,
                 shiftedBy(std::chrono::hours(27))},
        CopyCase{"RecordedInAnotherTimeZoneItsCopyGone", 10, "Photos/2024/06/IMG_1.jpg",
                 [](const fs::path&, const fs::path& copy) { fs::create_directories(copy.parent_path()); },
                 Sorted::candidate, shiftedBy(-std::chrono::hours(1))},
        CopyCase{"RecordedInAnotherTimeZoneItsCopyChanged", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(11),
                 Sorted::candidate, shiftedBy(-std::chrono::hours(1))},
        // Only a copy that stands counts for a file matched under another key.
        CopyCase{"RecordedInAnotherTimeZoneOnADriveNotPluggedIn", 10, "media/Drive/Photos/2024/06/IMG_1.jpg",
                 [](const fs::path&, const fs::path&) {}, Sorted::candidate, shiftedBy(-std::chrono::hours(1))},
        CopyCase{"RecordedInAnotherTimeZoneOnAnotherStorage", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10),
                 Sorted::candidate,
                 [](MediaFileIdentity& identity) {
                     identity.modifiedAt = *identity.modifiedAt - std::chrono::hours(1);
                     identity.volume = "SD card";
                 }},
        CopyCase{"RecordedWithoutADate", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::candidate,
                 [](MediaFileIdentity& identity) { identity.modifiedAt.reset(); }},
        CopyCase{"RecordedForAnotherPhone", 10, "Photos/2024/06/IMG_1.jpg", copyOfSize(10), Sorted::candidate,
                 [](MediaFileIdentity& identity) { identity.device = DeviceIdentifier("phone-2"); }},
        CopyCase{"EmptyAndRecordedWithItsCopy", 0, "Photos/2024/06/IMG_1.jpg", copyOfSize(0), Sorted::skipped},
        CopyCase{"EmptyAndRecordedOnAnUnpluggedDrive", 0, "media/Drive/IMG_1.jpg",
                 [](const fs::path&, const fs::path&) {}, Sorted::skipped},
        CopyCase{"EmptyAndNotRecorded", 0, "Photos/IMG_1.jpg", [](const fs::path&, const fs::path&) {}, Sorted::skipped,
                 std::nullopt}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(ManifestScanner, AFolderOfTheRecordedSizeIsNotTheCopy) {
    TemporaryFolder temp;
    const fs::path copy = temp / "IMG_1.jpg";
    fs::create_directories(copy);
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    if (status.st_size <= 0) GTEST_SKIP() << "folders have no size on this file system";
    const MediaFile file = phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, static_cast<std::uint64_t>(status.st_size));
    ImportLog log = ImportLog::inMemory();
    log.record(landedAt(file.identity(), copy));
    ListingSource source({file});
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
    EXPECT_THAT(manifest.candidates, ElementsAre(file));
    EXPECT_THAT(manifest.alreadyLanded, IsEmpty());
}

// --- The real folders where drives are mounted ---------------------------------------------------

TEST(ManifestScanner, CopiesOnDrivesThatAreNotPluggedInCountAsLanded) {
    // Whichever of these folders exist on this machine, the nearest existing folder of each
    // destination is one of them or "/".
    const std::string user = localPaths::currentUserName();
    std::vector<fs::path> destinations{"/quillomar-no-such-folder/Photos/2024/06/IMG_1.jpg",
                                       "/mnt/quillomar-no-such-drive/Photos/IMG_1.jpg",
                                       "/media/quillomar-no-such-drive/Photos/IMG_1.jpg"};
    if (!user.empty()) destinations.push_back(fs::path("/media") / user / "quillomar-no-such-drive" / "IMG_1.jpg");

    for (const fs::path& destination : destinations) {
        const MediaFile file = phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, 10);
        ImportLog log = ImportLog::inMemory();
        log.record(landedAt(file.identity(), destination));
        ListingSource source({file});
        const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
        EXPECT_THAT(manifest.alreadyLanded, ElementsAre(file)) << destination;
        EXPECT_THAT(manifest.candidates, IsEmpty()) << destination;
    }
}

TEST(ManifestScanner, ACopyInAFolderThatCannotBeReadCountsAsLanded) {
    TemporaryFolder temp;
    const fs::path folder = temp / "Photos";
    fs::create_directories(folder);
    const MediaFile file = phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, 10);

    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // Write and pass through, but not read; the copy itself is gone.
        fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_exec);
        if (::geteuid() == 0) {
            // Root reads every folder: become nobody, who may pass through the test folder.
            fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return "SKIP: cannot leave the root user";
        }
        ImportLog log = ImportLog::inMemory();
        log.record(landedAt(file.identity(), folder / "IMG_1.jpg"));
        ListingSource source({file});
        const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
        testing::ChildChecks checks;
        checks.expectEqual(manifest.alreadyLanded.size(), 1u, "already landed");
        checks.expectEqual(manifest.candidates.size(), 0u, "candidates");
        return checks.result();
    });
    fs::permissions(folder, fs::perms::owner_all);
}

// --- What the scan asks the file system --------------------------------------------------------

TEST(ManifestScanner, LooksAtEachFolderOnceAndOnlyForRecordedFilesItMeets) {
    TemporaryFolder temp;
    std::vector<MediaFile> files;
    ImportLog log = ImportLog::inMemory();
    // Three copies in one folder (one of them gone), two in another; a record whose file the
    // phone no longer lists points at a third folder.
    for (int i = 0; i < 5; ++i) {
        MediaFile file = phoneFile({"DCIM", "Camera", "IMG_" + std::to_string(i) + ".jpg"}, 100 + i);
        const fs::path copy = temp / (i < 3 ? "2024-05" : "2024-06") / file.name();
        if (i != 1) writeCopy(copy, file.size);
        log.record(landedAt(file.identity(), copy));
        files.push_back(std::move(file));
    }
    log.record(landedAt(phoneFile({"DCIM", "Camera", "GONE.jpg"}, 7).identity(), temp / "2023-01" / "GONE.jpg"));
    // A copy recorded with another spelling of a folder already looked at.
    MediaFile spelled = phoneFile({"DCIM", "Camera", "IMG_5.jpg"}, 105);
    writeCopy(temp / "2024-06" / spelled.name(), spelled.size);
    log.record(landedAt(spelled.identity(), temp.path().string() + "/2024-06/.//IMG_5.jpg"));
    files.push_back(std::move(spelled));
    files.push_back(phoneFile({"DCIM", "Camera", "NEW.jpg"}, 5));

    std::vector<fs::path> looked;
    const ManifestScanner scanner([&](const fs::path& folder) {
        looked.push_back(folder);
        return localPaths::isUnpluggedDriveFolder(folder);
    });
    ListingSource source(files);
    const Manifest manifest = scanner.scan(source, log, MediaRoots::defaults());

    EXPECT_THAT(pathsOf(manifest.alreadyLanded),
                ElementsAre("DCIM/Camera/IMG_0.jpg", "DCIM/Camera/IMG_2.jpg", "DCIM/Camera/IMG_3.jpg",
                            "DCIM/Camera/IMG_4.jpg", "DCIM/Camera/IMG_5.jpg"));
    EXPECT_THAT(pathsOf(manifest.candidates), ElementsAre("DCIM/Camera/IMG_1.jpg", "DCIM/Camera/NEW.jpg"));
    EXPECT_THAT(looked, ElementsAre(temp / "2024-05", temp / "2024-06"));
}

TEST(ManifestScanner, WithoutRecordsEveryNonEmptyFileIsACandidateAndNoFolderIsLookedAt) {
    int looks = 0;
    const ManifestScanner scanner([&](const fs::path&) {
        ++looks;
        return false;
    });
    ImportLog log = ImportLog::inMemory();
    log.record(landedAt(phoneFile({"DCIM", "a.jpg"}, 3).identity(), "/elsewhere/a.jpg"));
    ListingSource source({phoneFile({"DCIM", "b.jpg"}, 3), phoneFile({"DCIM", "c.jpg"}, 0)});
    const Manifest manifest = scanner.scan(source, log, MediaRoots::defaults());
    EXPECT_THAT(pathsOf(manifest.candidates), ElementsAre("DCIM/b.jpg"));
    EXPECT_THAT(pathsOf(manifest.skipped), ElementsAre("DCIM/c.jpg"));
    EXPECT_EQ(looks, 0);
}

// --- Records that share a key ------------------------------------------------------------------

// Two rows whose identities give one key (the stored key column differs): the later one, by
// landing time, decides.
TEST(ManifestScanner, OfTwoRecordsWithOneKeyTheLaterDecides) {
    for (const bool laterCopyPresent : {true, false}) {
        TemporaryFolder temp;
        const MediaFile file = phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, 10);
        writeCopy(temp / "present" / "IMG_1.jpg", 10);
        const fs::path present = temp / "present" / "IMG_1.jpg";
        const fs::path absent = temp / "absent" / "IMG_1.jpg";
        fs::create_directories(temp / "absent");
        {
            ImportLog log = ImportLog::open(temp / "log.sqlite");
            log.record(landedAt(file.identity(), laterCopyPresent ? absent : present, 100));
        }
        {
            SQLite::Database database((temp / "log.sqlite").string(), SQLite::OPEN_READWRITE);
            database.exec("INSERT INTO landed_file (identityKey, device, volume, path, size, modifiedAt, sha256, "
                          "destination, landedAt) SELECT 'another key', device, volume, path, size, modifiedAt, "
                          "sha256, '" +
                          (laterCopyPresent ? present : absent).string() + "', 200 FROM landed_file");
        }
        ImportLog log = ImportLog::open(temp / "log.sqlite");
        ASSERT_EQ(log.landedCount(phoneId), 2);
        ListingSource source({file});
        const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
        EXPECT_EQ(manifest.alreadyLanded.size(), laterCopyPresent ? 1u : 0u) << laterCopyPresent;
        EXPECT_EQ(manifest.candidates.size(), laterCopyPresent ? 0u : 1u) << laterCopyPresent;
    }
}

// --- Storages renamed by a change of the phone's language ----------------------------------------

MediaFile onVolume(MediaFile file, std::optional<std::string> volume) {
    file.volume = std::move(volume);
    return file;
}

TEST(ManifestScanner, AFileOfARenamedStorageHasLandedButNeverOneOfAStorageStillThere) {
    TemporaryFolder temp;
    const std::string renamed = "Interner gemeinsamer Speicher";
    const MediaFile internal = onVolume(phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, 10), "Internal shared storage");
    const MediaFile card = onVolume(phoneFile({"DCIM", "Camera", "IMG_2.jpg"}, 20), "SD card");
    ImportLog log = ImportLog::inMemory();
    for (const MediaFile& file : {internal, card}) {
        writeCopy(temp / file.name(), file.size);
        log.record(landedAt(file.identity(), temp / file.name()));
    }
    // The internal storage now has its German name; the card still has its name, and the internal
    // storage holds a file of the card's path, size and date.
    const MediaFile internalNow = onVolume(internal, renamed);
    const MediaFile likeTheCards = onVolume(card, renamed);

    for (const bool volumesKnown : {true, false}) {
        ListingSource source({internalNow, likeTheCards});
        if (volumesKnown) source.reportedVolumes = DeviceSource::Volumes{renamed, "SD card"};
        const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
        if (volumesKnown) {
            EXPECT_THAT(manifest.alreadyLanded, ElementsAre(internalNow));
            EXPECT_THAT(manifest.candidates, ElementsAre(likeTheCards));
        } else {
            EXPECT_THAT(manifest.candidates, ElementsAre(internalNow, likeTheCards));
        }
        EXPECT_EQ(source.volumeQuestions, 1) << volumesKnown;
    }
    EXPECT_EQ(log.landedCount(phoneId), 2);
}

TEST(ManifestScanner, ThePhonesStoragesAreNotAskedForWhenNoRecordIsOfAnotherVolume) {
    TemporaryFolder temp;
    const MediaFile file = onVolume(phoneFile({"DCIM", "Camera", "IMG_1.jpg"}, 10), "Phone");
    ImportLog log = ImportLog::inMemory();
    writeCopy(temp / file.name(), file.size);
    MediaFileIdentity anHourEarlier = file.identity();
    anHourEarlier.modifiedAt = *anHourEarlier.modifiedAt - std::chrono::hours(1);
    log.record(landedAt(anHourEarlier, temp / file.name()));
    ListingSource source({file, onVolume(phoneFile({"DCIM", "Camera", "IMG_2.jpg"}, 10), "Phone")});
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
    EXPECT_THAT(pathsOf(manifest.alreadyLanded), ElementsAre("DCIM/Camera/IMG_1.jpg"));
    EXPECT_THAT(pathsOf(manifest.candidates), ElementsAre("DCIM/Camera/IMG_2.jpg"));
    EXPECT_EQ(source.volumeQuestions, 0);
}

// --- Listing order, duplicates and progress ----------------------------------------------------

TEST(ManifestScanner, AFileListedTwiceStandsInOneListOnce) {
    TemporaryFolder temp;
    const MediaFile landed = phoneFile({"DCIM", "a.jpg"}, 4);
    const MediaFile fresh = phoneFile({"DCIM", "b.jpg"}, 5);
    const MediaFile empty = phoneFile({"DCIM", "c.jpg"}, 0);
    // The same path with another size is another file.
    const MediaFile changed = phoneFile({"DCIM", "b.jpg"}, 6);
    writeCopy(temp / "a.jpg", 4);
    ImportLog log = ImportLog::inMemory();
    log.record(landedAt(landed.identity(), temp / "a.jpg"));

    ListingSource source({landed, fresh, empty, fresh, landed, empty, changed});
    std::vector<ManifestProgress> progress;
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults(),
                                                     [&](const ManifestProgress& p) { progress.push_back(p); });

    EXPECT_THAT(manifest.alreadyLanded, ElementsAre(landed));
    EXPECT_THAT(manifest.candidates, ElementsAre(fresh, changed));
    EXPECT_THAT(manifest.skipped, ElementsAre(SkippedFile{empty, SkippedFile::Reason::emptyFile}));
    EXPECT_THAT(progress, ElementsAre(ManifestProgress{1, 0, 1, 0}, ManifestProgress{2, 1, 1, 0},
                                      ManifestProgress{3, 1, 1, 1}, ManifestProgress{4, 2, 1, 1}));
}

TEST(ManifestScanner, ReportsProgressAfterEveryFileAndLogsTheCounts) {
    TemporaryFolder temp;
    std::vector<MediaFile> files;
    ImportLog log = ImportLog::inMemory();
    for (int i = 0; i < 12; ++i) {
        MediaFile file = phoneFile({"DCIM", "f" + std::to_string(i) + ".jpg"}, i % 4 == 0 ? 0 : i);
        if (i % 3 == 0 && file.size > 0) {
            writeCopy(temp / file.name(), file.size);
            log.record(landedAt(file.identity(), temp / file.name()));
        }
        files.push_back(std::move(file));
    }
    testing::CapturedLog captured("Manifest");
    std::vector<ManifestProgress> progress;
    ListingSource source(files);
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults(),
                                                     [&](const ManifestProgress& p) { progress.push_back(p); });

    ASSERT_EQ(progress.size(), files.size());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        const ManifestProgress& p = progress[i];
        EXPECT_EQ(p.seen, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(p.seen, p.candidates + p.alreadyLanded + p.skipped) << i;
    }
    EXPECT_EQ(progress.back(), (ManifestProgress{12, static_cast<std::int64_t>(manifest.candidates.size()),
                                                 static_cast<std::int64_t>(manifest.alreadyLanded.size()),
                                                 static_cast<std::int64_t>(manifest.skipped.size())}));
    EXPECT_EQ(progress.back(), (ManifestProgress{12, 6, 3, 3}));
    EXPECT_THAT(captured.text(), HasSubstr("info: Manifest: 6 to copy, 3 landed, 3 skipped"));
}

// A fixture phone with names whose order a phone's listing fixes (Unicode scalar values in NFC,
// upper case first, sub-folders at their place): each list keeps that order.
TEST(ManifestScanner, KeepsTheListingOrderInEachList) {
    TemporaryFolder folder;
    const fs::path phone = folder / "Pixel";
    const std::vector<std::pair<std::string, std::uint64_t>> written{{"été.jpg", 7},
                                                                     {"Zoo.jpg", 5},
                                                                     {"apple.jpg", 3},
                                                                     {"E\xCC\x81"
                                                                      "cole.jpg",
                                                                      0},
                                                                     {"日本.jpg", 9},
                                                                     {"\xF0\x9F\x98\x80.mp4", 4},
                                                                     {"Ärger/b.jpg", 2},
                                                                     {"Ärger/a.jpg", 6},
                                                                     {"Émile.jpg", 8},
                                                                     {"Äpfel.jpg", 1}};
    for (const auto& [name, size] : written) {
        DevicePath path{"DCIM", "Camera"};
        std::size_t slash = name.find('/');
        if (slash != std::string::npos) path = path.appending(name.substr(0, slash));
        path = path.appending(name.substr(slash == std::string::npos ? 0 : slash + 1));
        writePhoneFile(phone, path, size, june2024);
    }
    FixtureDeviceSource source(phone);
    const std::vector<MediaFile> listed = source.listMediaFiles().collect();
    ASSERT_THAT(pathsOf(listed), ElementsAre("DCIM/Camera/Zoo.jpg", "DCIM/Camera/apple.jpg", "DCIM/Camera/Äpfel.jpg",
                                             "DCIM/Camera/Ärger/a.jpg", "DCIM/Camera/Ärger/b.jpg",
                                             "DCIM/Camera/E\xCC\x81"
                                             "cole.jpg",
                                             "DCIM/Camera/Émile.jpg", "DCIM/Camera/été.jpg", "DCIM/Camera/日本.jpg",
                                             "DCIM/Camera/\xF0\x9F\x98\x80.mp4"));

    // Every other non-empty file has landed.
    TemporaryFolder landing;
    ImportLog log = ImportLog::inMemory();
    for (const char* name : {"apple.jpg", "Ärger/a.jpg", "日本.jpg", "Émile.jpg"}) {
        const auto file = std::find_if(listed.begin(), listed.end(), [&](const MediaFile& f) {
            return f.path.description() == std::string("DCIM/Camera/") + name;
        });
        ASSERT_NE(file, listed.end()) << name;
        const fs::path copy = landing / ("copy-" + std::to_string(file - listed.begin()));
        writeCopy(copy, file->size);
        log.record(landedAt(file->identity(), copy));
    }
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults());
    EXPECT_EQ(manifest.device, source.identifier());
    EXPECT_THAT(pathsOf(manifest.candidates),
                ElementsAre("DCIM/Camera/Zoo.jpg", "DCIM/Camera/Äpfel.jpg", "DCIM/Camera/Ärger/b.jpg",
                            "DCIM/Camera/été.jpg", "DCIM/Camera/\xF0\x9F\x98\x80.mp4"));
    EXPECT_THAT(pathsOf(manifest.alreadyLanded), ElementsAre("DCIM/Camera/apple.jpg", "DCIM/Camera/Ärger/a.jpg",
                                                             "DCIM/Camera/Émile.jpg", "DCIM/Camera/日本.jpg"));
    EXPECT_THAT(pathsOf(manifest.skipped), ElementsAre("DCIM/Camera/E\xCC\x81"
                                                       "cole.jpg"));
}

// --- The optional folders and what a phone never lists -----------------------------------------

struct RootsCase {
    const char* name;
    MediaRoots roots;
    std::vector<std::string> expected;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

class ScannedFolders : public ::testing::TestWithParam<RootsCase> {};

TEST_P(ScannedFolders, FollowTheSwitches) {
    TemporaryFolder phone;
    for (const char* path : {"DCIM/Camera/a.jpg", "DCIM/Screenshots/b.png", "Pictures/Screenshots/c.png",
                             "Pictures/d.jpg", "Download/e.jpg", "WhatsApp/Media/WhatsApp Images/f.jpg",
                             "Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Video/g.mp4"}) {
        std::vector<std::string> components;
        for (auto part : fs::path(path)) components.push_back(part.string());
        writePhoneFile(phone.path(), DevicePath(components), 10, june2024);
    }
    FixtureDeviceSource source(phone.path());
    ImportLog log = ImportLog::inMemory();
    const Manifest manifest = ManifestScanner().scan(source, log, GetParam().roots);
    EXPECT_EQ(pathsOf(manifest.candidates), GetParam().expected);
}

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
    GetParam().arrange(camera);
    FixtureDeviceSource source(phone.path());

    ImportLog log = ImportLog::inMemory();
    std::vector<ManifestProgress> progress;
    const Manifest manifest = ManifestScanner().scan(source, log, MediaRoots::defaults(),
                                                     [&](const ManifestProgress& p) { progress.push_back(p); });
    EXPECT_THAT(pathsOf(manifest.candidates), ElementsAre("DCIM/Camera/a.jpg"));
    EXPECT_THAT(manifest.alreadyLanded, IsEmpty());
    EXPECT_THAT(manifest.skipped, IsEmpty());
    EXPECT_THAT(progress, ElementsAre(ManifestProgress{1, 1, 0, 0}));
}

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
    EXPECT_EQ(source.listings(), 0);
}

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
    Stream<MediaFile> listMediaFiles(const MediaRoots&, FoundCount found) override {
        return spawnStream<MediaFile>("finding-list", [this, found](StreamSender<MediaFile>& sender) {
            for (std::size_t count = 1; count <= files_.size(); ++count) found(static_cast<std::int64_t>(count));
            for (const MediaFile& file : files_) sender.send(file);
            if (!goesOn_) return;
            std::mutex mutex;
            std::condition_variable_any dropped;
            std::unique_lock lock(mutex);
            dropped.wait(lock, sender.stopToken(), [] { return false; });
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
    EXPECT_EQ(seen, 3);
    for (std::size_t index = 0; index < found.size(); ++index) EXPECT_GE(found[index], seenWhenFound[index]);
}

// A phone that is not asked for its count runs as before, and a scan asked for none gives the
// phone no callback to call.
TEST(ManifestScanner, WithoutAFoundCallbackThePlainListingIsAsked) {
    FindingAheadSource source({phoneFile({"DCIM", "a.jpg"}, 1)});
    ImportLog log = ImportLog::inMemory();
    EXPECT_THAT(ManifestScanner().scan(source, log, MediaRoots::defaults()).candidates, SizeIs(1));

    ListingSource plain({phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2)});
    std::vector<std::int64_t> found;
    ManifestScanner().scan(plain, log, MediaRoots::defaults(), {}, {},
                           [&](std::int64_t count) { found.push_back(count); });
    EXPECT_THAT(found, ElementsAre(1, 2));
}

// A listing that goes on while the scan unwinds tells the scan's caller nothing more.
TEST(ManifestScanner, AListingThatGoesOnAfterTheScanStoppedTellsNothingMore) {
    FindingAheadSource source({phoneFile({"DCIM", "a.jpg"}, 1), phoneFile({"DCIM", "b.jpg"}, 2)}, true);
    ImportLog log = ImportLog::inMemory();
    std::vector<std::int64_t> found;
    EXPECT_THROW(ManifestScanner().scan(
                     source, log, MediaRoots::defaults(),
                     [](const ManifestProgress&) { throw std::runtime_error("the caller gives up"); }, {},
                     [&](std::int64_t count) { found.push_back(count); }),
                 std::runtime_error);
    EXPECT_THAT(found, Each(Le(2)));
}

// --- The manifest's own values -----------------------------------------------------------------

TEST(Manifest, CountsBytesAndLimitsOnlyTheCandidates) {
    const MediaFile a = phoneFile({"a.jpg"}, 10);
    const MediaFile b = phoneFile({"b.jpg"}, 20);
    const MediaFile c = phoneFile({"c.jpg"}, 30);
    const MediaFile d = phoneFile({"d.jpg"}, 5);
    const SkippedFile e{phoneFile({"e.jpg"}, 0), SkippedFile::Reason::emptyFile};
    const Manifest manifest{phoneId, {a, b, c}, {d}, {e}};

    EXPECT_FALSE(manifest.isEmpty());
    EXPECT_EQ(manifest.candidateBytes(), 60u);
    EXPECT_EQ(manifest.alreadyLandedBytes(), 5u);

    struct Case {
        std::size_t count;
        std::vector<MediaFile> expected;
    };
    for (const Case& limit : {Case{0, {}}, Case{1, {a}}, Case{3, {a, b, c}}, Case{10, {a, b, c}}}) {
        const Manifest limited = manifest.limited(limit.count);
        EXPECT_EQ(limited, (Manifest{phoneId, limit.expected, {d}, {e}})) << limit.count;
        EXPECT_EQ(limited.isEmpty(), limit.expected.empty()) << limit.count;
    }

    const Manifest nothingToCopy{phoneId, {}, {d}, {e}};
    EXPECT_TRUE(nothingToCopy.isEmpty());
    EXPECT_EQ(nothingToCopy.candidateBytes(), 0u);
}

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
    EXPECT_EQ(rawValue(SkippedFile::Reason::emptyFile), "emptyFile");
    EXPECT_EQ(skippedFileReasonFromRawValue("emptyFile"), SkippedFile::Reason::emptyFile);
    for (const char* text : {"", "EmptyFile", "emptyfile", "emptyFile "})
        EXPECT_EQ(skippedFileReasonFromRawValue(text), std::nullopt) << text;
}

} // namespace
} // namespace quillomar
