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

} // namespace
} // namespace quillomar
