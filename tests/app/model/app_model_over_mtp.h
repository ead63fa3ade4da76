// The fixture of the model's tests through the real libmtp: the software phone on a faked USB
// bus, found by the USB discovery and browsed, crossed and freed through the model.
#pragma once

#include "app/model/app_model.h"
#include "app/model/english_texts.h"
#include "core/device/mtp_device_discovery.h"
#include "core/landing/import_log.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/model/model_services.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/temporary_folder.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::testing::appOverMTP {

using namespace std::chrono_literals;
using app::AppModel;
using app::AppModelServices;
using app::testing::servicesUnder;
using app::testing::waitUntil;
using Kind = app::Screen::Kind;
namespace op = ptp::operation;

// This program's main() is the USB faking one, which makes no Qt application.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "app_model_mtp_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) return;
    static QCoreApplication application(argc, argv);
    // Texts are checked in English, with its plural forms.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app::installEnglishPluralForms();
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
        services.phoneSilence = phoneSilence;
        if (clock) services.now = clock;
        return services;
    }

    // A model on the USB discovery with a destination chosen, the phone plugged in and looked
    // through; false (the test failing) when its browse screen does not come.
    // `heartbeat`: how often the discovery looks at the phone it holds.
    bool browse(SoftwarePhone& phone, std::chrono::seconds heartbeat = 60s) {
        phone.plugInto(bus());
        std::filesystem::create_directories(destination);
        chooser->answers.push_back(destination);
        model = std::make_unique<AppModel>(std::make_shared<MTPDeviceDiscovery>(heartbeat, 2s, 500ms), services());
        if (!model->changeDestination()) return false;
        model->lookForDevice();
        return waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s);
    }

    // Crosses every new file; false when the landed screen does not come.
    bool crossEverything() {
        model->selectAll();
        model->startCrossing();
        return waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s);
    }

    // Deletes what the landed screen offers, confirmed; false when the run does not finish.
    bool freeSpace() {
        model->freeSpace();
        return waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }, 60s);
    }

    const app::LandedState& landed() { return *model->screen().landed(); }

    // Where the file named `name` landed.
    std::filesystem::path copyOf(const std::string& name) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(destination))
            if (entry.path().filename() == name) return entry.path();
        ADD_FAILURE() << name << " did not land";
        return {};
    }

    // The computer's wall clock, as the model reads it; the system's when empty.
    std::function<Instant()> clock;
    // How long the phone may keep the model waiting before it is told as not answering.
    std::chrono::milliseconds phoneSilence = 10s;
    TemporaryFolder home;
    std::filesystem::path destination = home / "Landed";
    std::shared_ptr<app::testing::FakeFolderChooser> chooser = std::make_shared<app::testing::FakeFolderChooser>();
    std::unique_ptr<AppModel> model;
};

inline bool mentionsTheLibrary(const QString& text) { return text.contains(QStringLiteral("PTP")); }

} // namespace quillomar::testing::appOverMTP
