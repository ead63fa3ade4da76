// The photos of a phone crossed once are not offered again after a trip with the computer (its
// time zone changed, and MTP dates carry none) or after the phone's language renamed its storage:
// the program is started again with the phone on the real libmtp and finds nothing new.

#include "app/model/app_model.h"
#include "core/device/mtp_device_discovery.h"
#include "core/landing/import_log.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/model/model_services.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/time_zone.h"

#include <QCoreApplication>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using app::AppModel;
using app::testing::servicesUnder;
using app::testing::changeDestination;
using app::testing::startCrossing;
using app::testing::waitUntil;
using Kind = app::Screen::Kind;

// This program's main() is the USB faking one, which makes no Qt application.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_model_identity_mtp_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) static QCoreApplication application(argc, argv);
}

class LandedAfterAChange : public PhoneTest {
protected:
    void SetUp() override {
        PhoneTest::SetUp();
        ensureApplication();
        std::filesystem::create_directories(destination);
    }

    // A phone whose clock keeps its own zone, with three photos of one June evening.
    SoftwarePhone& phoneWithPhotos(std::optional<std::vector<StorageSpec>> storages = {}) {
        PhoneIdentity identity;
        identity.clockUTCOffset = 0min;
        SoftwarePhone& phone = makePhone(identity, std::move(storages));
        const std::chrono::sys_seconds evening{std::chrono::sys_days{std::chrono::year(2024) / 6 / 30} + 20h};
        for (int number = 1; number <= 3; ++number) {
            phone.addFile("DCIM/Camera/IMG_000" + std::to_string(number) + ".jpg",
                          FileSpec(pattern(3000 + static_cast<std::size_t>(number), static_cast<unsigned>(number)))
                              .modified(evening + std::chrono::minutes(number)));
        }
        return phone;
    }

    // Starts the program with `phone` plugged in and waits for its browse screen; null when it
    // does not come.
    const app::BrowseScreen* start(SoftwarePhone& phone) {
        phone.plugInto(bus());
        auto services = servicesUnder(home.path(), chooser);
        services.runningPrograms = [] { return std::vector<std::string>{}; };
        chooser->answers.push_back(destination);
        model = std::make_unique<AppModel>(std::make_shared<MTPDeviceDiscovery>(60s, 2s, 500ms), services);
        changeDestination(*model);
        model->lookForDevice();
        if (!waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s)) return nullptr;
        return model->screen().browse();
    }

    // Crosses every photo offered and leaves the landed screen.
    void crossEverything() {
        model->selectAll();
        startCrossing(*model);
        ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
        EXPECT_EQ(model->screen().landed()->landed->size(), 3u);
        model->leaveLanded();
    }

    // Quits the program and pulls the phone's cable: no phone session runs after this.
    void quit(SoftwarePhone& phone) {
        model.reset();
        phone.pullCable();
    }

    std::int64_t records() {
        ImportLog log = ImportLog::open(home / "data" / "import-log.sqlite");
        return log.landedCount(DeviceIdentifier(PhoneIdentity{}.serialNumber));
    }

    void TearDown() override {
        model.reset();
        PhoneTest::TearDown();
    }

    TemporaryFolder home;
    std::filesystem::path destination = home / "Landed";
    std::shared_ptr<app::testing::FakeFolderChooser> chooser = std::make_shared<app::testing::FakeFolderChooser>();
    std::unique_ptr<AppModel> model;
};

TEST_F(LandedAfterAChange, ATripWithTheComputerLeavesNothingNew) {
    SoftwarePhone& phone = phoneWithPhotos();
    {
        const TimeZone home("UTC0");
        const app::BrowseScreen* browse = start(phone);
        ASSERT_NE(browse, nullptr);
        ASSERT_EQ(browse->totalCount, 3);
        crossEverything();
        quit(phone);
    }
    const TimeZone away("<-0930>9:30"); // the Marquesas Islands

    const app::BrowseScreen* browse = start(phone);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->totalCount, 0) << "the landed photos are not offered again";
    quit(phone);
    EXPECT_EQ(records(), 3);
}

TEST_F(LandedAfterAChange, AStorageRenamedByThePhonesLanguageLeavesNothingNew) {
    SoftwarePhone& english = phoneWithPhotos();
    const app::BrowseScreen* browse = start(english);
    ASSERT_NE(browse, nullptr);
    ASSERT_EQ(browse->totalCount, 3);
    crossEverything();
    quit(english);

    StorageSpec german;
    german.description = "Interner gemeinsamer Speicher";
    SoftwarePhone& renamed = phoneWithPhotos(std::vector<StorageSpec>{german});
    browse = start(renamed);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->totalCount, 0) << "the landed photos are not offered again";
    quit(renamed);
    EXPECT_EQ(records(), 3);
}

} // namespace
} // namespace quillomar::testing
