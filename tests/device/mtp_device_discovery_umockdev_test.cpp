// The discovery through the real USB inventory, libmtp and udev, against the software phone on a
// faked USB bus, with the real clock and a short opening deadline.

#include "core/device/mtp_device_discovery.h"
#include "core/device/mtp_error.h"
#include "tests/device/concurrency_test_support.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace op = ptp::operation;

class PhoneDiscovery : public PhoneTest {
protected:
    // The real services, counting libmtp's detections and noting when udev is watched. Long
    // heartbeats and busy polls, so that only the first look and hot-plug pulses make looks.
    MTPDeviceDiscovery discovery() {
        MTPWatchServices services = MTPWatchServices::system();
        services.openPhones = [this, open = services.openPhones] {
            ++detections;
            return open();
        };
        services.hotPlugChanges = [this, changes = services.hotPlugChanges] {
            Stream<USBHotPlugWatcher::Pulse> stream = changes();
            watchingUSB = true;
            return stream;
        };
        return MTPDeviceDiscovery(60s, 200ms, 60s, services);
    }

    std::atomic<int> detections = 0;
    std::atomic<bool> watchingUSB = false;
};

TEST_F(PhoneDiscovery, WithNothingAttachedReportsNothingAttached) {
    bus();
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    const std::optional<DeviceConnection> first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isNothingAttached());
    EXPECT_GE(detections, 1);
}

TEST_F(PhoneDiscovery, FindsASoftwarePhoneReportsItConnectedAndReleasesItWithTheStream) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(100)));
    phone.plugInto(bus());
    MTPDeviceDiscovery watching = discovery();
    {
        Stream<DeviceConnection> stream = watching.connections();
        const std::optional<DeviceConnection> first = stream.next();
        ASSERT_TRUE(first && first->source());
        const std::shared_ptr<DeviceSource> source = first->source();
        EXPECT_EQ(source->identifier(), DeviceIdentifier("QM7A1B2C3D"));
        EXPECT_EQ(source->displayName(), "Ada's Model 7");
        EXPECT_EQ(source->listMediaFiles().collect().size(), 1u);
        EXPECT_THAT(log.text(), HasSubstr("info: Phone connected: Ada's Model 7\n"));
        EXPECT_EQ(phone.count(op::closeSession), 0u);
    }
    EXPECT_EQ(phone.count(op::closeSession), 1u);
}

TEST_F(PhoneDiscovery, APhoneThatWillNotOpenIsReportedBusy) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    phone.refuseToOpen();
    phone.plugInto(bus());
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    const std::optional<DeviceConnection> first = stream.next();
    ASSERT_TRUE(first && first->holder());
    // Nothing on this computer has the phone's node open.
    EXPECT_EQ(*first->holder(), InterfaceHolder::free());
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("error: Phone would not open: " +
                                std::string(MTPError::couldNotOpen("Google Inc Nexus/Pixel (MTP)").what()) + "\n"));
    EXPECT_THAT(text, HasSubstr("info: Phone is held by nothing\n"));
}

TEST_F(PhoneDiscovery, APhoneWithOnlyADebuggingInterfaceIsInTheWrongUSBModeAndNeverOpened) {
    PhoneIdentity identity;
    identity.interfaces = {USBInterfaceSpec::adb()};
    SoftwarePhone& phone = makePhone(identity);
    phone.plugInto(bus());
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    const std::optional<DeviceConnection> first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isWrongUSBMode());
    EXPECT_EQ(detections, 0);
    EXPECT_THAT(phone.operations(), IsEmpty());
}

TEST_F(PhoneDiscovery, PullingTheCableOfTheHeldPhoneIsReported) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    phone.plugInto(bus());
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    const std::optional<DeviceConnection> first = stream.next();
    ASSERT_TRUE(first && first->source());
    // The watch listens to udev once its first look is over.
    ASSERT_TRUE(eventually([&] { return watchingUSB.load(); }));

    phone.pullCable();
    // Only the hot-plug pulse can make this look: the heartbeat is a minute away.
    const std::optional<DeviceConnection> gone = stream.next();
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isNothingAttached());
    EXPECT_THAT(log.text(), HasSubstr("info: Phone disconnected: Ada's Model 7\n"));
    EXPECT_FALSE(first->source()->isConnected({}));
}

} // namespace
} // namespace quillomar::testing
