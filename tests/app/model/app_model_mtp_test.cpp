// The application's main road once through the real libmtp: the software phone on a faked USB
// bus, found by the USB discovery, browsed, crossed and freed through the model alone.

#include "app/model/app_model.h"
#include "core/device/mtp_device_discovery.h"
#include "core/landing/import_log.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/model/model_services.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/temporary_folder.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using app::AppModel;
using app::AppModelServices;
using app::testing::servicesUnder;
using app::testing::waitUntil;
using Kind = app::Screen::Kind;
namespace op = ptp::operation;

// This program's main() is the USB faking one, which makes no Qt application.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_model_mtp_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) static QCoreApplication application(argc, argv);
}

// The USB discovery, noting the reports the model's reader has handed to the main thread.
class WatchedDiscovery final : public DeviceDiscovery {
public:
    // A report as far as the tests look at it: its source when connected (never dereferenced).
    struct Posted {
        bool connected = false;
        const DeviceSource* source = nullptr;
    };

    explicit WatchedDiscovery(std::shared_ptr<DeviceDiscovery> discovery) : discovery_(std::move(discovery)) {}

    Stream<DeviceConnection> connections() override {
        return Stream<DeviceConnection>(std::make_unique<Reader>(discovery_->connections(), *this));
    }
    void lookAgain() override { discovery_->lookAgain(); }

    // The source of the last connected report handed on; null when there was none.
    const DeviceSource* lastSource() {
        std::lock_guard lock(mutex_);
        const auto connected =
            std::find_if(posted_.rbegin(), posted_.rend(), [](const auto& p) { return p.connected; });
        return connected != posted_.rend() ? connected->source : nullptr;
    }

    // Blocks, without running the main thread's events, until a report that `wanted` accepts has
    // been handed to the main thread.
    bool waitUntilPosted(const std::function<bool(const Posted&)>& wanted) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return std::any_of(posted_.begin(), posted_.end(), wanted); });
    }

private:
    // The reader asks for the next report only once it has handed the last one on.
    class Reader final : public Stream<DeviceConnection>::Source {
    public:
        Reader(Stream<DeviceConnection> reports, WatchedDiscovery& discovery)
            : reports_(std::move(reports)), discovery_(discovery) {}
        std::optional<DeviceConnection> next(std::stop_token stop) override {
            if (last_) discovery_.note(*last_);
            auto report = reports_.next(stop);
            if (report) last_ = Posted{report->source() != nullptr, report->source().get()};
            return report;
        }

    private:
        Stream<DeviceConnection> reports_;
        WatchedDiscovery& discovery_;
        std::optional<Posted> last_;
    };

    void note(Posted posted) {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(posted);
        }
        changed_.notify_all();
    }

    std::shared_ptr<DeviceDiscovery> discovery_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Posted> posted_; // guarded by mutex_
};

class AppModelOverMTP : public PhoneTest {
protected:
    void SetUp() override {
        PhoneTest::SetUp();
        ensureApplication();
    }
    void TearDown() override {
        // The discovery's stream closes the phone on the releasing thread: let it finish before
        // the phone goes.
        model.reset();
        PhoneTest::TearDown();
    }

    AppModelServices services() {
        AppModelServices services = servicesUnder(home.path(), chooser);
        services.runningPrograms = [] { return std::vector<std::string>{}; };
        services.quittingGrace = 60s;
        return services;
    }

    TemporaryFolder home;
    std::shared_ptr<app::testing::FakeFolderChooser> chooser = std::make_shared<app::testing::FakeFolderChooser>();
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelOverMTP, ThePhoneIsFoundBrowsedCrossedAndFreedThroughLibmtp) {
    SoftwarePhone& phone = makePhone();
    const std::chrono::sys_seconds march{std::chrono::sys_days{std::chrono::year(2024) / 3 / 14} + 12h};
    const std::chrono::sys_seconds may{std::chrono::sys_days{std::chrono::year(2024) / 5 / 2} + 12h};
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"DCIM/Camera/IMG_0001.jpg", pattern(3000, 1)},
        {"DCIM/Camera/IMG_0002.jpg", pattern(2'200'000, 2)},
        {"DCIM/Camera/VID_0003.mp4", pattern(5000, 3)},
    };
    phone.addFile(files[0].first, FileSpec(files[0].second).modified(march));
    phone.addFile(files[1].first, FileSpec(files[1].second).modified(may));
    phone.addFile(files[2].first, FileSpec(files[2].second).modified(may));
    phone.plugInto(bus());

    const auto destination = home / "Landed";
    std::filesystem::create_directories(destination);
    chooser->answers.push_back(destination);
    model = std::make_unique<AppModel>(std::make_shared<MTPDeviceDiscovery>(60s, 2s, 500ms), services());
    ASSERT_TRUE(model->changeDestination());
    model->lookForDevice();

    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    const auto& browse = *model->screen().browse();
    EXPECT_EQ(browse.deviceName, QStringLiteral("Ada's Model 7"));
    EXPECT_EQ(browse.totalCount, 3);
    EXPECT_EQ(browse.sections->size(), 2u);

    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    EXPECT_EQ(model->screen().landed()->landed->size(), 3u);
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
        if (!entry.is_regular_file()) continue;
        ++found;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto name = entry.path().filename().string();
        const auto file =
            std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first.ends_with("/" + name); });
        ASSERT_NE(file, files.end()) << name;
        EXPECT_EQ(bytes, file->second) << name;
    }
    EXPECT_EQ(found, 3u);

    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }, 60s));
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->deletedCount, 3);
    EXPECT_EQ(phone.count(op::deleteObject), 3u);

    model->leaveLanded();
    ASSERT_EQ(model->screen().kind(), Kind::browse);
    EXPECT_EQ(model->screen().browse()->totalCount, 0);
}

// Unplugged and plugged back in while space is being freed: the phone comes back as a new
// session, and "Done" looks through that one instead of showing the old session's files.
TEST_F(AppModelOverMTP, DoneAfterAReplugDuringDeletionLooksThroughTheNewSession) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0002.jpg", FileSpec(pattern(5000, 2)));
    phone.plugInto(bus());

    const auto destination = home / "Landed";
    std::filesystem::create_directories(destination);
    chooser->answers.push_back(destination);
    // A heartbeat of a second: a phone that has been read from is found gone by the heartbeat's
    // look, not by the unplug's.
    auto discovery = std::make_shared<WatchedDiscovery>(std::make_shared<MTPDeviceDiscovery>(1s, 2s, 500ms));
    model = std::make_unique<AppModel>(discovery, services());
    ASSERT_TRUE(model->changeDestination());
    model->lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    ASSERT_EQ(model->screen().landed()->landed->size(), 2u);

    // The model hears of the unplug and of the new session only once it is deleting.
    const DeviceSource* first = discovery->lastSource();
    ASSERT_NE(first, nullptr);
    phone.pullCable();
    ASSERT_TRUE(discovery->waitUntilPosted([](const auto& report) { return !report.connected; }));
    phone.addFile("DCIM/Camera/IMG_0003.jpg", FileSpec(pattern(4000, 3)));
    phone.plugInto(bus());
    ASSERT_TRUE(
        discovery->waitUntilPosted([&](const auto& report) { return report.connected && report.source != first; }));
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }, 60s));
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->deletedCount, 0);

    model->leaveLanded();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* browse = model->screen().browse();
            return browse != nullptr && browse->totalCount == 1;
        },
        60s));
    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    EXPECT_EQ(model->screen().landed()->landed->size(), 1u);
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    EXPECT_EQ(phone.count(op::deleteObject), 0u);
}

} // namespace
} // namespace quillomar::testing
