// The destination on real drives, through the model, while the program runs: another drive mounted
// at the destination's folder is never the destination, now or after a restart; a drive that stops
// answering leaves the window answering and is said to be not answering; and the room the new
// files take is counted again, before anything is said of it, for the drive and folder layout of
// the moment, its file entries included.

#include "tests/app/model/real_drives_harness.h"

#include "app/model/settings_reader.h"
#include "core/landing/folder_layout.h"
#include "tests/support/child_process.h"
#include "tests/support/stopped_drive.h"

#include <QElapsedTimer>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;
namespace fs = std::filesystem;

class DestinationOnItsDrive : public RealDrivesHarness {
protected:
    static std::size_t filesUnder(const fs::path& folder) {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file();
        return count;
    }

    const fs::path place = home / "media" / "SAME-1";
};

// Another drive at the folder where the destination's drive was: another ext4 drive with another
// UUID but the same label, or another tmpfs that got the very device number the first had (of
// another size: a tmpfs has nothing else that names it).
struct OtherDrive {
    const char* name;
    // Mounts the destination's drive at `folder` and names it; "" or a "SKIP: " reason.
    std::function<std::string(DestinationOnItsDrive&, RealDrive&, const fs::path&)> first;
    // Unmounts it and mounts the other drive there: a drive kept in `other`, or mounts held in `held`.
    std::function<std::string(DestinationOnItsDrive&, RealDrive&, std::unique_ptr<RealDrive>& other,
                              std::vector<fs::path>& held, const fs::path&)>
        other;
    RealDrive::Kind kind;
    std::string options;
};

void PrintTo(const OtherDrive& drive, std::ostream* os) { *os << drive.name; }

class AnotherDriveAtItsFolder : public DestinationOnItsDrive, public ::testing::WithParamInterface<OtherDrive> {
public:
    DiskLinks& diskLinks() { return links; }
    const fs::path& scratch() const { return home.path(); }
};

TEST_P(AnotherDriveAtItsFolder, IsNotTheDestinationWhileRunningNorAfterARestart) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(GetParam().kind, home.path(), 16 * 1024, GetParam().options);
    if (auto skip = GetParam().first(*this, drive, place); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    destinationFolder = place / "Photos";
    makeModel(realServices_);
    model->lookForDevice();
    browse(fakePhone("A", 3));
    ASSERT_TRUE(model->destination()->driveAvailable);
    const QString bookmarkBefore = stored();

    std::unique_ptr<RealDrive> other;
    std::vector<fs::path> heldAside;
    struct Unmount {
        std::vector<fs::path>& places;
        ~Unmount() {
            for (auto held = places.rbegin(); held != places.rend(); ++held) ::umount2(held->c_str(), MNT_DETACH);
        }
    } unmountLater{heldAside};
    if (auto skip = GetParam().other(*this, drive, other, heldAside, place); !skip.empty())
        GTEST_SKIP() << skip.substr(6);
    fs::create_directories(place / "Photos");

    // The bar says, within a second or so, that the destination's drive is not there.
    ASSERT_TRUE(waitUntil([&] { return !model->destination()->driveAvailable; }, std::chrono::seconds(5)));
    EXPECT_EQ(model->destination()->volumeName, QStringLiteral("SAME-1"));
    EXPECT_FALSE(model->destination()->freeBytes.has_value());

    // Nothing lands on the other drive.
    startCrossing(*model);
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert().has_value());
    EXPECT_EQ(model->destinationAlert()->problem, DestinationProblem::driveGone);
    EXPECT_EQ(model->destinationAlert()->volumeName, QStringLiteral("SAME-1"));
    EXPECT_EQ(filesUnder(place), 0u);

    // Nor after a restart: the remembered folder does not resolve, and stays remembered.
    model->waitForReleases(std::chrono::seconds(10));
    model.reset();
    model = std::make_unique<AppModel>(discovery, realServices_);
    EXPECT_TRUE(waitUntil([&] { return !model->destination().has_value(); }));
    EXPECT_EQ(stored(), bookmarkBefore);
}

const std::string uuidA = "0f9e8d7c-6b5a-4321-8765-0123456789aa";
const std::string uuidB = "0f9e8d7c-6b5a-4321-8765-0123456789bb";

INSTANTIATE_TEST_SUITE_P(
    Drives, AnotherDriveAtItsFolder,
    ::testing::Values(
        OtherDrive{"ext4WithTheSameLabel",
                   [](DestinationOnItsDrive& test, RealDrive& drive, const fs::path& folder) {
                       if (auto skip = drive.mountAt(folder); !skip.empty()) return skip;
                       static_cast<AnotherDriveAtItsFolder&>(test).diskLinks().name(drive.device(), uuidA, "SAME-1");
                       return std::string();
                   },
                   [](DestinationOnItsDrive& test, RealDrive& drive, std::unique_ptr<RealDrive>& other,
                      std::vector<fs::path>&, const fs::path& folder) {
                       auto& self = static_cast<AnotherDriveAtItsFolder&>(test);
                       drive.unmountFrom(folder);
                       self.diskLinks().unname(uuidA, "SAME-1");
                       fs::create_directories(self.scratch() / "other");
                       other = std::make_unique<RealDrive>(RealDrive::Kind::ext4, self.scratch() / "other", 16 * 1024,
                                                           "-U " + uuidB + " -L SAME-1");
                       if (auto skip = other->mountAt(folder); !skip.empty()) return skip;
                       self.diskLinks().name(other->device(), uuidB, "SAME-1");
                       return std::string();
                   },
                   RealDrive::Kind::ext4, "-U " + uuidA + " -L SAME-1"},
        OtherDrive{"tmpfsWithTheSameDeviceNumber",
                   [](DestinationOnItsDrive&, RealDrive& drive, const fs::path& folder) { return drive.mountAt(folder); },
                   [](DestinationOnItsDrive& test, RealDrive& drive, std::unique_ptr<RealDrive>&,
                      std::vector<fs::path>& held, const fs::path& folder) {
                       auto& self = static_cast<AnotherDriveAtItsFolder&>(test);
                       struct stat before {};
                       ::stat(folder.c_str(), &before);
                       drive.unmountFrom(folder);
                       // Tmpfs after tmpfs until one gets the number (others may take numbers
                       // meanwhile); those that do not are held aside until then.
                       for (int attempt = 0; attempt < 64; ++attempt) {
                           if (auto skip = quillomar::testing::mountTmpfs(folder, 2048); !skip.empty()) return skip;
                           held.push_back(folder);
                           struct stat now {};
                           ::stat(folder.c_str(), &now);
                           if (now.st_dev == before.st_dev) return std::string();
                           const fs::path aside = self.scratch() / "aside" / std::to_string(attempt);
                           fs::create_directories(aside);
                           if (::mount(folder.c_str(), aside.c_str(), nullptr, MS_MOVE, nullptr) != 0)
                               return std::string("SKIP: a tmpfs cannot be moved aside: ") + std::strerror(errno);
                           held.back() = aside;
                       }
                       return std::string("SKIP: no tmpfs got the destination drive's device number");
                   },
                   RealDrive::Kind::tmpfs, ""}),
    [](const ::testing::TestParamInfo<OtherDrive>& info) { return std::string(info.param.name); });

// The destination's drive stops answering while the browse screen shows (its FUSE driver stopped:
// every look at it waits, as on a hung network share). The window goes on answering, the bar
// says within a few seconds that the drive is not answering, and a crossing is not started;
// another destination can be chosen meanwhile. Once the drive answers, its figures are back.
TEST_F(DestinationOnItsDrive, ADriveThatStopsAnsweringNeverHoldsTheWindow) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    const fs::path card = home / "media" / "CARD";
    const auto mounted = quillomar::testing::mountExfatImage(home / "card.img", card, 16);
    if (!mounted.skip.empty()) GTEST_SKIP() << mounted.skip.substr(6);
    auto withServices = realServices_;
    withServices.destinationTick = std::chrono::milliseconds(100);
    withServices.destinationAnswer = std::chrono::milliseconds(500);
    destinationFolder = card / "Photos";
    makeModel(withServices);
    model->lookForDevice();
    browse(fakePhone("A", 3));
    ASSERT_TRUE(model->destination()->freeBytes.has_value());
    ASSERT_TRUE(model->destination()->answering);

    quillomar::testing::DriveStopper stopper(card);
    if (auto skip = stopper.stop(); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    // The main thread's events keep running all along: no turn of them takes long.
    const auto answeringWhile = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        QElapsedTimer total;
        total.start();
        QElapsedTimer turn;
        turn.start();
        qint64 longest = 0;
        while (!done() && total.elapsed() < limit.count() * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, turn.restart());
        }
        EXPECT_LT(longest, 300) << "a turn of the main thread took " << longest << " ms";
        return done();
    };
    ASSERT_TRUE(answeringWhile([&] { return !model->destination()->answering; }, std::chrono::seconds(10)));
    EXPECT_EQ(model->destination()->url, destinationFolder);

    // "Start crossing" waits for the drive as long as it may, then starts nothing and says why.
    model->startCrossing();
    ASSERT_TRUE(answeringWhile([&] { return !model->isStartingCrossing(); }, std::chrono::seconds(10)));
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert().has_value());
    EXPECT_EQ(model->destinationAlert()->problem, DestinationProblem::notAnswering);
    EXPECT_EQ(model->destinationAlert()->volumeName, QStringLiteral("CARD"));
    const ConfirmationAlert alert(*model->destinationAlert());
    EXPECT_EQ(alert.title, QStringLiteral("CARD isn't answering"));
    model->setDestinationAlert(std::nullopt);

    // Another destination is measured at once, whatever the stuck drive does.
    const fs::path other = home / "Other";
    fs::create_directories(other);
    chooser->answers.push_back(other);
    ASSERT_TRUE(changeDestination(*model));
    ASSERT_TRUE(answeringWhile([&] { return model->destination()->measured; }, std::chrono::seconds(5)));
    EXPECT_EQ(model->destination()->url, other);
    EXPECT_TRUE(model->destination()->answering);
    EXPECT_TRUE(model->destination()->freeBytes.has_value());

    // A folder on the card, which still does not answer, is refused as such, and the user is asked
    // again (and cancels).
    chooser->answers = {destinationFolder, std::nullopt};
    ASSERT_TRUE(model->changeDestination());
    ASSERT_TRUE(answeringWhile([&] { return !model->isChoosingDestination(); }, std::chrono::seconds(10)));
    EXPECT_EQ(chooser->refusals,
              std::vector<QString>{QStringLiteral("The drive of Photos does not answer. Choose another folder.")});
    EXPECT_EQ(model->destination()->url, other);

    // Once it answers, the card can be chosen again, and its figures are back.
    stopper.resume();
    chooser->answers.push_back(destinationFolder);
    ASSERT_TRUE(changeDestination(*model));
    ASSERT_TRUE(waitForMeasuredDestination());
    EXPECT_EQ(model->destination()->url, destinationFolder);
    EXPECT_TRUE(model->destination()->answering);
    EXPECT_TRUE(model->destination()->driveAvailable);
    EXPECT_EQ(model->destination()->freeBytes, MountTable::availableBytes(card));
}

// The room the new files take is counted for the destination's own drive and the folder layout of
// the moment: a destination chosen after the scan, a change from a drive of 1 KiB blocks to one of
// 4 KiB blocks, and a change of layout are each counted again, and until then the browse screen
// says it is counting rather than show the old figures. A drive with too few file entries left
// for the files and their folders says so in its figures.
TEST_F(DestinationOnItsDrive, TheRoomIsCountedAgainForEachDriveAndLayout) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive small(RealDrive::Kind::ext4, home.path(), 4 * 1024, "-b 1024 -O ^has_journal");
    const fs::path smallPlace = home / "media" / "SMALL";
    if (auto skip = small.mountAt(smallPlace); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    fs::create_directories(home / "big");
    RealDrive big(RealDrive::Kind::ext4, home / "big", 4 * 1024, "-b 4096 -N 64 -O ^has_journal");
    const fs::path bigPlace = home / "media" / "BIG";
    if (auto skip = big.mountAt(bigPlace); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    fs::create_directories(smallPlace / "Photos");
    fs::create_directories(bigPlace / "Photos");

    // A new user: no destination until after the scan.
    model = std::make_unique<AppModel>(discovery, realServices_);
    model->lookForDevice();
    const auto files = cameraFiles("A", 80, 100); // 100 to 179 bytes, three months of 2024
    discovery->report(DeviceConnection::connected(std::make_shared<FakePhone>("A", files)));
    ASSERT_TRUE(waitForKind(Kind::browse));
    model->selectAll();
    EXPECT_FALSE(model->destination().has_value());
    std::uint64_t sizes = 0;
    for (const auto& file : files) sizes += file.size;

    const auto choose = [&](const fs::path& folder) {
        chooser->answers.push_back(folder);
        ASSERT_TRUE(changeDestination(*model));
        // Nothing is said of the new drive before it is counted.
        EXPECT_TRUE(model->screen().browse()->countingRoom);
        EXPECT_FALSE(model->screen().browse()->selectedSpent.has_value());
        ASSERT_TRUE(waitForMeasuredDestination());
    };
    const auto spent = [&] { return model->screen().browse()->selectedSpent; };
    // 2024 and its three months.
    constexpr std::uint64_t folders = 4;

    choose(smallPlace / "Photos");
    EXPECT_EQ(spent(), files.size() * 1024 + folders * 1024);
    EXPECT_EQ(model->screen().browse()->selectedBytes, sizes);

    choose(bigPlace / "Photos");
    EXPECT_EQ(spent(), files.size() * 4096 + folders * 4096);
    // A file entry for each file and folder, more than the drive has left.
    EXPECT_EQ(model->screen().browse()->selectedEntries, files.size() + folders);
    ASSERT_TRUE(model->destination()->freeFileEntries.has_value());
    EXPECT_LT(*model->destination()->freeFileEntries, files.size() + folders);

    // All in the destination folder itself: no folder made.
    realServices_.settings->setValue(Preference::folderLayoutKey, QStringLiteral("flat"));
    model->settingsChanged();
    EXPECT_TRUE(model->screen().browse()->countingRoom);
    ASSERT_TRUE(waitForMeasuredDestination());
    EXPECT_EQ(spent(), files.size() * 4096);
    EXPECT_EQ(model->screen().browse()->selectedEntries, files.size());

    // Selected anew, everything shown counts its entries again, also when the selection is the
    // very set of the shown files (as a view hands it over).
    model->clearSelection();
    EXPECT_EQ(model->screen().browse()->selectedEntries, 0u);
    model->setSelected(model->screen().browse()->shownIdentities);
    EXPECT_EQ(model->screen().browse()->selectedEntries, files.size());
}

// Freeing space looks at each landed copy, and reads one whose stamp moved: on a drive that stops
// answering meanwhile, the free-space box says so while the deletions wait, and they go on once
// the drive answers. (The kernel is made to let go of the copies first, so that looking at them
// needs the drive.)
TEST_F(DestinationOnItsDrive, AProofWaitingOnADriveThatStopsAnsweringIsToldWhileDeleting) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    const fs::path card = home / "media" / "CARD";
    const auto mounted = quillomar::testing::mountExfatImage(home / "card.img", card, 16);
    if (!mounted.skip.empty()) GTEST_SKIP() << mounted.skip.substr(6);
    auto withServices = realServices_;
    withServices.destinationSilence = std::chrono::milliseconds(300);
    destinationFolder = card / "Photos";
    makeModel(withServices);
    model->lookForDevice();
    const auto phone = fakePhone("A", 3);
    browse(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    ASSERT_EQ(model->screen().landed()->landed->size(), 3u);

    ::sync();
    if (!(std::ofstream("/proc/sys/vm/drop_caches") << "2" << std::flush))
        GTEST_SKIP() << "the kernel's caches cannot be dropped here";
    quillomar::testing::DriveStopper stopper(card);
    if (auto skip = stopper.stop(); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.driveNotAnswering(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(model->screen().landed()->freeSpaceBody(),
              QStringLiteral("Deleting 3 items from Phone A\u2026 The drive with the copies isn't answering, so the "
                             "deletions wait for it."));
    EXPECT_TRUE(phone->deletedNames().empty());

    stopper.resume();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->deletedCount, 3);
}

} // namespace
} // namespace quillomar::app::testing
