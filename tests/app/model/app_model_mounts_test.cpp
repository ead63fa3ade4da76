// The destination on real drives, through the model: a drive that comes back at another mount
// point is followed and the copies on it still count; an unplugged drive's empty mount folder is
// never the destination; the free space shown follows what the drive holds now, also while the
// browse screen shows and nobody touches anything.

#include "tests/app/model/real_drives_harness.h"

#include "app/model/destination_bookmark.h"
#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"

#include <QElapsedTimer>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;
namespace fs = std::filesystem;

// How a test's ext4 drive is known, as udev would name it: by its UUID, or by its label alone.
struct KnownBy {
    const char* name;
    std::optional<std::string> uuid;
    std::optional<std::string> label;
};
const KnownBy byUUID{"byUUID", "0f9e8d7c-6b5a-4321-8765-0123456789ab", std::nullopt};
const KnownBy byLabel{"byLabel", std::nullopt, "CARD"};

void PrintTo(const KnownBy& known, std::ostream* os) { *os << known.name; }

// The mkfs.ext4 options that give a drive both the UUID and the label above, as a real drive has
// them; the links decide which of them the system shows.
std::string ext4Naming() { return "-U " + *byUUID.uuid + " -L " + *byLabel.label; }

class AppModelOnRealDrives : public RealDrivesHarness {
protected:
    void cross() {
        startCrossing(*model);
        ASSERT_EQ(kind(), Kind::crossing) << "alert: " << model->destinationAlert().has_value();
        ASSERT_TRUE(waitForKind(Kind::landed));
    }

    // Where `file` lands under `root`.
    static fs::path landedPlace(const MediaFile& file, const fs::path& root) {
        return makeLayout(FolderLayout::yearMonth)->folder(file, root) / file.name();
    }

    // `phone`'s files land in Photos on `drive`, mounted at `first`; then the drive is mounted at
    // `second` too and its first mount goes, leaving its folder empty, while the landed screen
    // shows. Returns "" or a "SKIP: " reason.
    std::string landThenMoveTheDrive(RealDrive& drive, const std::shared_ptr<FakePhone>& phone,
                                     const KnownBy& known = byUUID) {
        if (auto skip = drive.mountAt(first); !skip.empty()) return skip;
        links.name(drive.device(), known.uuid, known.label);
        destinationFolder = first / "Photos";
        makeModel(realServices_);
        model->lookForDevice();
        browse(phone);
        cross();
        if (auto skip = drive.mountAt(second); !skip.empty()) return skip;
        drive.unmountFrom(first);
        return {};
    }

    const fs::path first = home / "media" / "F1";
    const fs::path second = home / "media" / "F11";
};

class DriveComingBackElsewhere : public AppModelOnRealDrives, public ::testing::WithParamInterface<KnownBy> {};

// The drive is mounted a second time at another folder, and its first mount goes, leaving its
// folder empty: what a desktop does when a drive comes back after an unclean pull. It is known
// there by its UUID, or, without one, by its label with its type and size.
TEST_P(DriveComingBackElsewhere, IsFollowedAndTheCopiesOnItStillCount) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::ext4, home.path(), 16 * 1024, ext4Naming());
    // Three photos land, then the drive comes back elsewhere while the landed screen shows.
    if (auto skip = landThenMoveTheDrive(drive, fakePhone("A", 3), GetParam()); !skip.empty())
        GTEST_SKIP() << skip.substr(6);
    if (HasFatalFailure()) return;
    ASSERT_EQ(model->screen().landed()->landed->size(), 3u);
    ASSERT_TRUE(fs::is_directory(first));
    ASSERT_TRUE(fs::is_empty(first));

    // Their copies are proven where the drive is now, and space is freed on the phone.
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto* outcome = model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome->deletedCount, 3);
    EXPECT_EQ(outcome->keptCount, 0) << outcome->keptReasons.join(QLatin1Char(' ')).toStdString();
    model->leaveLanded();

    // The phone plugged back in, with two photos taken since: only those are new.
    const auto again = std::make_shared<FakePhone>("A", cameraFiles("A", 5));
    discovery->report(DeviceConnection::nothingAttached());
    browse(again);
    EXPECT_EQ(model->screen().browse()->totalCount, 2);

    // They land on the drive where it is now, with no alert.
    cross();
    EXPECT_FALSE(model->destinationAlert().has_value());
    EXPECT_EQ(model->destination()->url, second / "Photos");
    // Named by its label where it has one, else by its mount folder.
    EXPECT_EQ(model->destination()->volumeName, QString::fromStdString(GetParam().label.value_or("F11")));
    EXPECT_TRUE(waitUntil([&] { return model->destination()->freeBytes == MountTable::availableBytes(second); }))
        << "measured again once the crossing ended";
    for (const auto& file : cameraFiles("A", 5)) EXPECT_TRUE(fs::exists(landedPlace(file, second / "Photos")));
    EXPECT_TRUE(fs::is_empty(first)) << "nothing landed in the empty mount folder";

    // The next start finds the destination there, remembers where the drive was, and offers
    // nothing again: every photo's copy is on the drive.
    model->waitForReleases(std::chrono::seconds(10));
    model.reset();
    discovery = std::make_shared<FakeDiscovery>();
    model = std::make_unique<AppModel>(discovery, realServices_);
    ASSERT_TRUE(waitForMeasuredDestination());
    EXPECT_EQ(model->destination()->url, second / "Photos");
    const auto bookmark = DestinationBookmark::fromText(stored());
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->mountPoint, second);
    EXPECT_EQ(bookmark->formerMountPoints, std::vector<fs::path>{first});
    model->lookForDevice();
    browse(std::make_shared<FakePhone>("A", cameraFiles("A", 5)));
    EXPECT_EQ(model->screen().browse()->totalCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveComingBackElsewhere, ::testing::Values(byUUID, byLabel),
                         [](const ::testing::TestParamInfo<KnownBy>& info) { return std::string(info.param.name); });

// The destination's drive is a tmpfs, which has neither UUID nor label. It is unmounted, and
// another tmpfs is mounted elsewhere that gets the very device number the first had, holding a
// Photos folder and files of the landed photos' names and sizes: nothing names it the destination's
// drive. The destination stays where it was, unavailable, and the user is told so; nothing lands on
// the other drive, and its files are no copies of the photos.
TEST_F(AppModelOnRealDrives, AnotherDriveGivenTheSameDeviceNumberIsNeverFollowed) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::tmpfs, home.path());
    if (auto skip = drive.mountAt(first); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    struct stat firstDrive {};
    ASSERT_EQ(::stat(first.c_str(), &firstDrive), 0);
    destinationFolder = first / "Photos";
    makeModel(realServices_);
    model->lookForDevice();
    browse(fakePhone("A", 3));
    cross();
    model->leaveLanded();
    const QString bookmarkBefore = stored();
    drive.unmountFrom(first);

    // Tmpfs after tmpfs until one gets the number (others may take numbers meanwhile); those that
    // do not are held aside until then, so that the next one gets another.
    std::vector<fs::path> heldAside;
    struct Unmount {
        std::vector<fs::path>& places;
        ~Unmount() {
            for (auto place = places.rbegin(); place != places.rend(); ++place) ::umount2(place->c_str(), MNT_DETACH);
        }
    } unmountLater{heldAside};
    bool sameNumber = false;
    for (int attempt = 0; attempt < 64 && !sameNumber; ++attempt) {
        if (auto skip = quillomar::testing::mountTmpfs(second, 1024); !skip.empty()) GTEST_SKIP() << skip.substr(6);
        heldAside.push_back(second);
        struct stat other {};
        ASSERT_EQ(::stat(second.c_str(), &other), 0);
        sameNumber = other.st_dev == firstDrive.st_dev;
        if (sameNumber) break;
        const fs::path aside = home / "aside" / std::to_string(attempt);
        fs::create_directories(aside);
        ASSERT_EQ(::mount(second.c_str(), aside.c_str(), nullptr, MS_MOVE, nullptr), 0) << std::strerror(errno);
        heldAside.back() = aside;
    }
    if (!sameNumber) GTEST_SKIP() << "no tmpfs got the destination drive's device number";
    for (const auto& file : cameraFiles("A", 3)) {
        const fs::path place = landedPlace(file, second / "Photos");
        fs::create_directories(place.parent_path());
        std::ofstream(place, std::ios::binary) << std::string(file.size, 'x');
    }
    const auto filesOnTheOtherDrive = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(second)) count += entry.is_regular_file();
        return count;
    };

    // The phone again, with two photos taken since: its files are not taken for copies on the other
    // drive, and the destination is where it was.
    discovery->report(DeviceConnection::nothingAttached());
    browse(std::make_shared<FakePhone>("A", cameraFiles("A", 5)));
    EXPECT_EQ(model->screen().browse()->totalCount, 5);
    EXPECT_EQ(model->destination()->url, first / "Photos");
    EXPECT_EQ(stored(), bookmarkBefore) << "the bookmark is not rewritten";

    // "Start crossing" tells that the drive is not there, and nothing lands anywhere.
    startCrossing(*model);
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert().has_value());
    EXPECT_EQ(model->destinationAlert()->volumeName, QStringLiteral("F1"));
    EXPECT_EQ(filesOnTheOtherDrive(), 3u);
    EXPECT_TRUE(fs::is_empty(first));

    // Nor does the next start take it for the destination.
    model->waitForReleases(std::chrono::seconds(10));
    model.reset();
    model = std::make_unique<AppModel>(discovery, realServices_);
    EXPECT_TRUE(waitUntil([&] { return !model->destination().has_value(); }));
    EXPECT_EQ(stored(), bookmarkBefore);
}

// The destination was chosen as a symbolic link that leads to a folder on the drive (~/Pictures/Phone
// to the card's Photos), so the records hold the link's path. The drive comes back elsewhere: the
// link now leads nowhere, and the copies are found where it led, on the drive's new mount point.
TEST_F(AppModelOnRealDrives, CopiesRecordedUnderALinkAreFoundWhereTheLinkLed) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::ext4, home.path(), 16 * 1024, ext4Naming());
    if (auto skip = drive.mountAt(first); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    links.name(drive.device(), byUUID.uuid, std::nullopt);
    fs::create_directories(first / "Photos");
    const fs::path link = home / "Pictures" / "Phone";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(first / "Photos", link);
    destinationFolder = link;
    makeModel(realServices_);
    model->lookForDevice();
    const auto phone = fakePhone("A", 3);
    browse(phone);
    cross();
    {
        auto log = ImportLog::open(realServices_.importLogPath);
        for (const auto& record : log.landedFiles(DeviceIdentifier("A")))
            ASSERT_EQ(record.destination.string().rfind(link.string(), 0), 0u) << record.destination;
    }
    if (auto skip = drive.mountAt(second); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    drive.unmountFrom(first);
    ASSERT_FALSE(fs::exists(link));

    // The copies are proven on the drive where it is now, and space is freed on the phone.
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto* outcome = model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome->deletedCount, 3) << outcome->keptFootnote().value_or(QString()).toStdString();
    model->leaveLanded();

    // The phone with those three and two taken since: only the two are new.
    discovery->report(DeviceConnection::nothingAttached());
    browse(std::make_shared<FakePhone>("A", cameraFiles("A", 5)));
    EXPECT_EQ(model->screen().browse()->totalCount, 2);
    EXPECT_EQ(model->destination()->url, second / "Photos");
    {
        auto log = ImportLog::open(realServices_.importLogPath);
        for (const auto& record : log.landedFiles(DeviceIdentifier("A")))
            EXPECT_EQ(record.destination.string().rfind(link.string(), 0), 0u) << "rows are not rewritten";
    }
}

// A drive of 4 KiB blocks, and small photos: their sizes add up to half the room left, the blocks
// they take to twice as much, and the browse figures count the blocks, with the folders the layout
// makes. What a crossing of some of them takes from the drive is what the figures said.
TEST_F(AppModelOnRealDrives, FilesAreCountedInTheDrivesWholeBlocksWithTheFoldersMade) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::ext4, home.path(), 2 * 1024, "-b 4096 -i 4096 -O ^has_journal");
    if (auto skip = drive.mountAt(first); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    destinationFolder = first / "Photos";
    makeModel(realServices_);
    model->lookForDevice();
    const auto free = MountTable::availableBytes(first);
    ASSERT_TRUE(free.has_value());
    constexpr std::uint64_t block = 4096;
    const auto files = cameraFiles("A", static_cast<int>(*free / 2000), 1000); // 1,000 bytes and up, three months
    ASSERT_GT(files.size(), 20u);
    std::uint64_t sizes = 0;
    for (const auto& file : files) sizes += file.size;
    ASSERT_LT(files.back().size, block);
    browse(std::make_shared<FakePhone>("A", files));

    const auto* all = model->screen().browse();
    EXPECT_EQ(all->selectedBytes, sizes);
    EXPECT_LT(all->selectedBytes, *free);
    // A block each, and 2024 with its three months.
    EXPECT_EQ(all->selectedSpent, files.size() * block + 4 * block);
    EXPECT_EQ(all->newSpent, all->selectedSpent);
    EXPECT_GT(*all->selectedSpent, *free);

    IdentitySet some;
    for (std::size_t i = 0; i < 20; ++i) some.insert(files[i].identity());
    model->setSelected(some);
    const auto spent = model->screen().browse()->selectedSpent;
    EXPECT_EQ(spent, 20 * block + 4 * block);
    const auto before = MountTable::availableBytes(first);
    cross();
    EXPECT_EQ(model->screen().landed()->landed->size(), 20u);
    const auto after = MountTable::availableBytes(first);
    ASSERT_TRUE(before && after && spent);
    EXPECT_EQ(*before - *after, *spent) << "what the crossing took from the drive";
}

// On the drive's new mount point a copy is proven as strictly as where it landed: a copy changed
// since, a copy gone, and a link in a copy's place that leads off the drive all keep their
// originals on the phone.
TEST_F(AppModelOnRealDrives, ACopyOnADriveMountedElsewhereIsProvenAsStrictly) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::ext4, home.path(), 1024, ext4Naming());
    const auto phone = fakePhone("A", 4);
    if (auto skip = landThenMoveTheDrive(drive, phone); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    if (HasFatalFailure()) return;

    const auto files = cameraFiles("A", 4);
    std::ofstream(landedPlace(files[0], second / "Photos"), std::ios::app) << "x";
    fs::remove(landedPlace(files[1], second / "Photos"));
    const fs::path elsewhere = home / "IMG_1002.jpg";
    fs::copy_file(landedPlace(files[2], second / "Photos"), elsewhere);
    fs::remove(landedPlace(files[2], second / "Photos"));
    fs::create_symlink(elsewhere, landedPlace(files[2], second / "Photos"));

    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto* outcome = model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome->deletedCount, 1);
    EXPECT_EQ(outcome->keptCount, 3);
    EXPECT_EQ(phone->deletedNames(), std::vector<std::string>{"IMG_1003.jpg"});
    const QString changed =
        QString::fromStdString("The copy on this computer is 1001 bytes, not the 1000 that landed.");
    EXPECT_TRUE(outcome->keptReasons.contains(changed)) << outcome->keptReasons.join(QLatin1Char('|')).toStdString();
}

// The drive that was itself the destination is unplugged; its mount folder stays behind, empty,
// on the disk below: in a folder where drives are mounted (/mnt, covered here by a tmpfs of this
// process's own) or where the destination's drive was mounted before.
TEST_F(AppModelOnRealDrives, AnEmptyMountFolderIsNeverTheDestination) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    if (auto skip = quillomar::testing::mountTmpfs("/mnt", 256); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    struct Unmount {
        ~Unmount() { ::umount2("/mnt", MNT_DETACH); }
    } unmountLater;
    const fs::path other = home / "Other";
    fs::create_directories(other);
    for (const fs::path& mountPoint : {fs::path("/mnt/F1"), home / "drives" / "F1"}) {
        SCOPED_TRACE(mountPoint.string());
        RealDrive drive(RealDrive::Kind::tmpfs, home.path());
        if (auto skip = drive.mountAt(mountPoint); !skip.empty()) GTEST_SKIP() << skip.substr(6);
        destinationFolder = mountPoint;
        chooser->requests.clear();
        makeModel(realServices_);
        model->lookForDevice();
        const auto phone = fakePhone("A", 2);
        browse(phone);
        drive.unmountFrom(mountPoint);
        ASSERT_TRUE(fs::is_empty(mountPoint));

        // Nothing crosses into it.
        startCrossing(*model);
        EXPECT_EQ(kind(), Kind::browse);
        ASSERT_TRUE(model->destinationAlert().has_value());
        EXPECT_EQ(model->destinationAlert()->volumeName, QStringLiteral("F1"));
        model->setDestinationAlert(std::nullopt);

        // "Choose destination…" opens at the folder that holds it, refuses it, and asks again.
        chooser->requests.clear();
        chooser->answers = {mountPoint, other};
        ASSERT_TRUE(changeDestination(*model));
        ASSERT_EQ(chooser->requests.size(), 2u);
        EXPECT_EQ(chooser->requests[0].startingAt, mountPoint.parent_path());
        EXPECT_EQ(chooser->refusals, std::vector<QString>{QStringLiteral(
                                         "F1 is the folder of a drive that is not plugged in. Plug the "
                                         "drive in and choose a folder on it, or choose another folder.")});
        EXPECT_EQ(model->destination()->url, other);
        EXPECT_TRUE(fs::is_empty(mountPoint));
        chooser->refusals.clear();
        model->waitForReleases(std::chrono::seconds(10));
        model.reset();
    }
}

// The bottom bar's free space is measured again when a crossing ends, and is unknown while the
// drive is gone.
TEST_F(AppModelOnRealDrives, TheFreeSpaceShownFollowsTheDrive) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::tmpfs, home.path(), 512);
    const fs::path mountPoint = home / "media" / "Small";
    if (auto skip = drive.mountAt(mountPoint); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    destinationFolder = mountPoint / "Photos";
    makeModel(realServices_);
    model->lookForDevice();
    const auto before = model->destination()->freeBytes;
    ASSERT_TRUE(before.has_value());

    auto phone = std::make_shared<FakePhone>("A", cameraFiles("A", 3, 60'000));
    browse(phone);
    cross();
    EXPECT_TRUE(waitUntil([&] { return model->destination()->freeBytes == MountTable::availableBytes(mountPoint); }))
        << "measured again once the crossing ended";
    const auto after = model->destination()->freeBytes;
    ASSERT_TRUE(after.has_value());
    EXPECT_LE(*after + 180'000, *before);

    // The drive pulled out while the second file crosses: the figure is not shown meanwhile.
    model->leaveLanded();
    auto next = std::make_shared<FakePhone>("A", cameraFiles("A", 6, 60'000));
    next->beforeRead = [&](int read) {
        if (read == 2) drive.unmountFrom(mountPoint);
    };
    discovery->report(DeviceConnection::nothingAttached());
    browse(next);
    startCrossing(*model);
    ASSERT_TRUE(waitUntil([&] {
        const auto* crossing = model->screen().crossing();
        return crossing != nullptr && crossing->interruption.has_value();
    }));
    EXPECT_TRUE(waitUntil([&] { return !model->destination()->freeBytes.has_value(); }));
    EXPECT_EQ(model->destination()->url, destinationFolder);
}

// While the browse screen shows, with nothing clicked: the drive (known by its UUID) mounted
// elsewhere and its first mount gone moves the destination to the new mount within about a second (the model's default
// pace), and the drive unplugged then leaves its free space unknown as soon, so no "not enough
// space" stands on a figure of a drive that is gone.
TEST_F(AppModelOnRealDrives, WhileBrowsingTheDestinationFollowsItsDriveWithinASecond) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(RealDrive::Kind::ext4, home.path(), 16 * 1024, ext4Naming());
    if (auto skip = drive.mountAt(first); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    links.name(drive.device(), byUUID.uuid, byUUID.label);
    destinationFolder = first / "Photos";
    makeModel(realServices_);
    model->lookForDevice();
    browse(fakePhone("A", 2));
    ASSERT_TRUE(model->destination()->freeBytes.has_value());
    const auto withinASecond = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        const bool reached = waitUntil(done, std::chrono::seconds(5));
        EXPECT_LT(clock.elapsed(), 1600) << "the destination followed its drive only after " << clock.elapsed() << " ms";
        return reached;
    };

    if (auto skip = drive.mountAt(second); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    drive.unmountFrom(first);
    ASSERT_TRUE(withinASecond([&] { return model->destination()->url == second / "Photos"; }));
    EXPECT_EQ(model->destination()->freeBytes, MountTable::availableBytes(second));
    EXPECT_TRUE(stored().contains(QString::fromStdString(second.string()))) << stored().toStdString();

    EXPECT_TRUE(model->destination()->driveAvailable);
    const auto driveName = model->destination()->volumeName;
    ASSERT_TRUE(driveName.has_value());

    // Unplugged: the bar can say which drive is missing, not merely drop its figure.
    drive.unmountFrom(second);
    ASSERT_TRUE(withinASecond([&] { return !model->destination()->freeBytes.has_value(); }));
    EXPECT_EQ(model->destination()->url, second / "Photos");
    EXPECT_FALSE(model->destination()->driveAvailable);
    EXPECT_EQ(model->destination()->volumeName, driveName);
    EXPECT_EQ(kind(), Kind::browse);
}

} // namespace
} // namespace quillomar::app::testing
