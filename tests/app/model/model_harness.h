/*
 * Gives model tests a fixture: a temporary home holding the settings, import log, a fake mount
 * table and the destination folder, plus a fake discovery, a queued folder chooser, a manual clock
 * and a list of running programs the test can edit. services() wires these into AppModelServices
 * with 5 ms ticks. makeModel queues the destination for the chooser, builds the model, chooses the
 * destination and waits until its drive is measured. TearDown waits for the model's releases
 * before destroying it.
 */
#pragma once

// A model over a fake discovery, with its settings, import log and destination in a temporary
// folder and its timers as short as a test needs.

#include "app/model/app_model.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/model/model_services.h"
#include "tests/app/model/model_test_files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::app::testing {

// A drive that the test plugs and unplugs: a folder that a mount table of the test's own lists as
// a mount point while it is plugged in.
class FakeVolume {
public:
    FakeVolume(std::filesystem::path system, std::filesystem::path mountPoint)
        : system_(std::move(system)), mountPoint_(std::move(mountPoint)) {
        // MountTable(system_) reads proc/self/mountinfo under this folder, so the directory must
        // exist before the first write.
        std::filesystem::create_directories(system_ / "proc" / "self");
        std::filesystem::create_directories(mountPoint_);
        // The device is taken from the mount point's real stat as major:minor, so both table lines
        // name the device the folder actually lives on.
        struct stat info {};
        ::stat(mountPoint_.c_str(), &info);
        device_ = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
        // A new volume starts plugged in.
        plug();
    }
    void plug() { write(true); }
    void unplug() { write(false); }
    MountTable table() const { return MountTable(system_); }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }

private:
    void write(bool plugged) {
        // The root line is always written; the mount-point line only while plugged.
        std::string text = "1 0 " + device_ + " / / rw - ext4 /dev/root rw\n";
        if (plugged) text += "2 1 " + device_ + " / " + mountPoint_.string() + " rw - vfat /dev/sdz1 rw\n";
        const auto file = system_ / "proc" / "self" / "mountinfo";
        const auto temporary = system_ / "proc" / "self" / "mountinfo.new";
        // Writing to a temporary file and renaming it over the table means a reader sees either
        // the old or the new table, never a partial one.
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        std::fputs(text.c_str(), out);
        std::fclose(out);
        std::filesystem::rename(temporary, file);
    }
    std::filesystem::path system_;
    std::filesystem::path mountPoint_;
    std::string device_;
};

class ModelHarness : public ::testing::Test {
protected:
    AppModelServices services() {
        AppModelServices services = servicesUnder(home.path(), chooser);
        services.mounts = volume.table();
        // The lambda reads `programs` on each call, so a test can change it after the model
        // exists.
        services.runningPrograms = [this] { return programs; };
        services.clock = &clock;
        // Short ticks make elapsed-time and progress updates arrive within a few event-loop
        // rounds.
        services.retryWindow = std::chrono::hours(1);
        services.scanElapsedTick = std::chrono::milliseconds(5);
        services.crossingTick = std::chrono::milliseconds(5);
        services.deletionTick = std::chrono::milliseconds(5);
        return services;
    }

    // A model whose destination is `destinationFolder`, following `discovery`.
    AppModel& makeModel(AppModelServices withServices) {
        std::filesystem::create_directories(destinationFolder);
        // Queued before the model is built: the dialog that changeDestination opens takes this
        // answer, and an empty queue makes the fake chooser throw.
        chooser->answers.push_back(destinationFolder);
        model = std::make_unique<AppModel>(discovery, std::move(withServices));
        EXPECT_TRUE(changeDestination(*model));
        EXPECT_TRUE(waitForMeasuredDestination());
        return *model;
    }

    // Waits until the destination's drive has answered about it (measured off the main thread),
    // and, on the browse screen, until the candidates' room on it is counted.
    bool waitForMeasuredDestination() {
        // Off the browse screen `browse` is null and only the measured destination is awaited.
        return waitUntil([&] {
            const auto* browse = model->screen().browse();
            return !model->isChoosingDestination() && model->destination() && model->destination()->measured &&
                   (!browse || !browse->countingRoom);
        });
    }
    AppModel& makeModel() { return makeModel(services()); }

    void TearDown() override {
        if (model) {
            // Lets the model's background work release before destruction, bounded at 10 seconds.
            model->waitForReleases(std::chrono::seconds(10));
            model.reset();
        }
    }

    Screen::Kind kind() const { return model->screen().kind(); }
    bool waitForKind(Screen::Kind wanted) {
        return waitUntil([&] { return model->screen().kind() == wanted; });
    }

    TemporaryFolder home;
    // Members are built in declaration order, so `home` exists before the volume and the
    // destination, which both lie under it; the destination sits on the volume's mount point.
    FakeVolume volume{home / "system", home / "Drive"};
    std::filesystem::path destinationFolder = home / "Drive" / "Landed";
    std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::vector<std::string> programs;
    ManualClock clock;
    std::unique_ptr<AppModel> model;
};

// Size grows by index so each file differs. Months cycle through 1 to 3 and days through 10 to 14:
// index 4 gives IMG_1004.jpg, size 1004, month 2, day 14, handle "4".
inline std::vector<MediaFile> cameraFiles(const std::string& device, int count, std::uint64_t size = 1000) {
    std::vector<MediaFile> files;
    for (int i = 0; i < count; ++i) {
        files.emplace_back(DeviceIdentifier(device), std::nullopt,
                           DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(1000 + i) + ".jpg"}, size + i,
                           utc(2024, 1 + static_cast<unsigned>(i % 3), 10 + static_cast<unsigned>(i % 5)),
                           MediaKind::photo, SourceHandle(std::to_string(i)));
    }
    return files;
}

inline std::shared_ptr<FakePhone> fakePhone(const std::string& device, int count) {
    return std::make_shared<FakePhone>(device, cameraFiles(device, count));
}

} // namespace quillomar::app::testing
