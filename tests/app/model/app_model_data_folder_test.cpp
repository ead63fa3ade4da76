// The program's own data folder on real drives that cannot hold its import log at the first start
// (read-only, full) and on a FAT stick, through the model with a fixture phone: the scan stops
// saying which folder and why, the phone stays shown, and once the folder can be written the next
// scan (Try again, or the phone plugged in again) works without a new model.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/real_drives.h"

#include "core/device/fixture_device_discovery.h"
#include "core/landing/import_log.h"
#include "tests/support/phone_folder.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;
namespace fs = std::filesystem;

class AppModelDataFolder : public ModelHarness {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            writePhoneFile(phoneFolder, DevicePath{"DCIM", "Camera", fmt::format("IMG_{:04d}.jpg", i)},
                           4000 + static_cast<std::uint64_t>(i), utc(2024, 4, 2 + static_cast<unsigned>(i), 12),
                           static_cast<std::uint64_t>(i));
        }
    }

    // A model on the fixture phone whose import log is in `dataFolder`.
    AppModel& makeModelOnThePhone() {
        auto withServices = services();
        withServices.mounts = MountTable::system();
        withServices.importLogPath = logFile;
        withServices.claimDataFolder = claim;
        discovery.reset();
        std::filesystem::create_directories(destinationFolder);
        chooser->answers.push_back(destinationFolder);
        model = std::make_unique<AppModel>(
            std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20)), withServices);
        EXPECT_TRUE(changeDestination(*model));
        return *model;
    }

    const ScanningScreen* stopped() const {
        const auto* scanning = model->screen().scanning();
        return scanning != nullptr && scanning->dataFolderProblem ? scanning : nullptr;
    }

    // The phone's folder goes away and comes back, as a phone unplugged and plugged in again.
    void replug() {
        const auto away = home / "Away";
        fs::rename(phoneFolder, away);
        ASSERT_TRUE(waitForKind(Kind::empty));
        fs::rename(away, phoneFolder);
    }

    // Crosses everything offered; the records land in the log.
    void crossEverything() {
        model->selectAll();
        startCrossing(*model);
        ASSERT_TRUE(waitForKind(Kind::landed));
        EXPECT_EQ(model->screen().landed()->landed->size(), 3u);
        EXPECT_TRUE(model->screen().landed()->failures->empty());
    }

    std::function<DataFolderClaim()> claim;
    fs::path phoneFolder = home / "Phone";
    fs::path drive = home / "DataDrive";
    fs::path dataFolder = drive / "Quillomar";
    fs::path logFile = dataFolder / "import-log.sqlite";
};

TEST_F(AppModelDataFolder, ThatCannotBeWrittenStopsTheScanSayingWhyAndTheNextScanWorksOnceItCan) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    struct Case {
        const char* name;
        const char* title;
        const char* why;
        bool byTryAgain; // else by the phone plugged in again
    };
    for (const Case& c : {Case{"read-only", "Quillomar can't write to its data folder.",
                               "The disk holding that folder is read-only.", true},
                          Case{"full", "Quillomar can't write to its data folder.",
                               "The disk holding that folder is full.", false}}) {
        SCOPED_TRACE(c.name);
        const bool readOnly = std::string(c.name) == "read-only";
        if (auto skip = quillomar::testing::mountTmpfs(drive, 256, readOnly ? MS_RDONLY : 0); !skip.empty())
            GTEST_SKIP() << skip.substr(6);
        const fs::path filler = drive / "filler";
        if (!readOnly) {
            // Filled to the last byte.
            std::ofstream fill(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            }
        }

        auto& model = makeModelOnThePhone();
        model.lookForDevice();
        ASSERT_TRUE(waitUntil([&] { return stopped() != nullptr; }));
        ASSERT_TRUE(model.notice().has_value());
        EXPECT_EQ(model.notice()->title, QString::fromUtf8(c.title));
        const std::string told = model.notice()->message.toStdString();
        EXPECT_THAT(told, ::testing::HasSubstr("“" + dataFolder.string() + "”. " + c.why));
        EXPECT_EQ(stopped()->deviceName, QStringLiteral("Fixture Phone"));
        EXPECT_FALSE(model.failure().has_value()) << model.failure()->toStdString();

        // Once the folder can be written, without a new model.
        model.setNotice(std::nullopt);
        if (readOnly) {
            ASSERT_EQ(::mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
        } else {
            fs::remove(filler);
        }
        if (c.byTryAgain) {
            model.retryScan();
        } else {
            replug();
        }
        ASSERT_TRUE(waitForKind(Kind::browse));
        EXPECT_EQ(model.screen().browse()->totalCount, 3);
        EXPECT_FALSE(model.notice().has_value());
        crossEverything();
        EXPECT_EQ(ImportLog::open(logFile).landedCount(FixtureDeviceDiscovery(phoneFolder).source()->identifier()), 3);

        model.waitForReleases(std::chrono::seconds(10));
        this->model.reset();
        ::umount2(drive.c_str(), MNT_DETACH);
        fs::remove_all(destinationFolder);
    }
}

// The program started while its data folder could not be written, so it holds no lock there. Each
// scan claims that folder's program lock before it opens the log: while another Quillomar holds
// it, the scan stops saying so, as a second start does, and nothing is written; once the lock is
// this program's, Try again looks through the phone.
TEST_F(AppModelDataFolder, TryAgainWritesTheLogOnlyOnceTheFoldersLockIsThisPrograms) {
    std::mutex mutex;
    DataFolderClaim answer = DataFolderClaim::heldElsewhere;
    std::vector<bool> logThereWhenClaimed;
    claim = [&] {
        std::lock_guard guard(mutex);
        logThereWhenClaimed.push_back(fs::exists(logFile));
        return answer;
    };
    auto& model = makeModelOnThePhone();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return stopped() != nullptr; }));
    ASSERT_TRUE(model.notice().has_value());
    EXPECT_EQ(model.notice()->title, QStringLiteral("Quillomar is already running."));
    EXPECT_EQ(model.notice()->message.toStdString(),
              "Quillomar keeps its record of what it has copied in “" + dataFolder.string() +
                  "”. Another copy of Quillomar is using it. Once it can be used, click Try again.");
    EXPECT_EQ(stopped()->dataFolderProblem->reason, DataFolderProblem::Reason::anotherCopy);
    EXPECT_FALSE(fs::exists(logFile)) << "nothing is written while another program holds the lock";

    // The lock cannot be made at all: said so, and still nothing written.
    model.setNotice(std::nullopt);
    {
        std::lock_guard guard(mutex);
        answer = DataFolderClaim::cannotLock;
    }
    model.retryScan();
    ASSERT_TRUE(waitUntil([&] { return stopped() != nullptr && model.notice().has_value(); }));
    EXPECT_EQ(model.notice()->title, QStringLiteral("Quillomar can't use its data folder."));
    EXPECT_EQ(stopped()->dataFolderProblem->reason, DataFolderProblem::Reason::cannotLock);
    EXPECT_FALSE(fs::exists(logFile));

    model.setNotice(std::nullopt);
    {
        std::lock_guard guard(mutex);
        answer = DataFolderClaim::taken;
    }
    model.retryScan();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 3);
    crossEverything();
    std::lock_guard guard(mutex);
    EXPECT_GE(logThereWhenClaimed.size(), 4u) << "the scans and the crossing each claimed the lock";
    EXPECT_EQ(std::count(logThereWhenClaimed.begin(), logThereWhenClaimed.end(), true),
              static_cast<std::ptrdiff_t>(logThereWhenClaimed.size()) - 3)
        << "the log was first written after the claim that took the lock";
    EXPECT_FALSE(logThereWhenClaimed[2]);
}

// A FAT stick cannot hold the shared memory that write-ahead logging needs: the log keeps the
// rollback journal there, and scans, crossings and the next program's scan all work.
TEST_F(AppModelDataFolder, OnAFatStickWorksWithTheRollbackJournal) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    auto stick = quillomar::testing::mountFatImage(home / "stick.img", drive, 32);
    if (!stick.skip.empty()) GTEST_SKIP() << stick.skip.substr(6);

    auto& model = makeModelOnThePhone();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return stopped() != nullptr || kind() == Kind::browse; }));
    ASSERT_EQ(kind(), Kind::browse) << model.notice().value_or(AppNotice{}).message.toStdString();
    crossEverything();
    const auto device = FixtureDeviceDiscovery(phoneFolder).source()->identifier();
    {
        auto log = ImportLog::open(logFile);
        EXPECT_EQ(log.journalMode(), "delete");
        EXPECT_EQ(log.landedCount(device), 3);
    }
    model.waitForReleases(std::chrono::seconds(10));
    this->model.reset();

    // The next program finds everything already landed.
    auto& next = makeModelOnThePhone();
    next.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return stopped() != nullptr || kind() == Kind::browse; }));
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(next.screen().browse()->totalCount, 0);
}

} // namespace
} // namespace quillomar::app::testing
