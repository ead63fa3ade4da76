#pragma once

// The model over real drives: the harness's services, but with the mount table read through a
// system root of the test's own, whose disk links the test names as udev would.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/real_drives.h"

#include <filesystem>
#include <memory>

namespace quillomar::app::testing {

class RealDrivesHarness : public ModelHarness {
protected:
    AppModelServices realServices() {
        auto withServices = services();
        withServices.mounts = links.table();
        return withServices;
    }

    // Browses `phone` (reported connected now) with every file selected, its figures counted.
    void browse(const std::shared_ptr<FakePhone>& phone) {
        discovery->report(DeviceConnection::connected(phone));
        ASSERT_TRUE(waitUntil([&] { return phone->listings > 0 && kind() == Screen::Kind::browse; }));
        model->selectAll();
        ASSERT_TRUE(waitForMeasuredDestination());
    }

    // The destination as stored in the settings.
    QString stored() const { return realServices_.settings->value(DestinationChooser::settingsKey).toString(); }

    DiskLinks links{home / "system-root"};
    AppModelServices realServices_ = realServices();
};

} // namespace quillomar::app::testing
