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

#include <fstream>
#include <iterator>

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

} // namespace
} // namespace quillomar::testing
