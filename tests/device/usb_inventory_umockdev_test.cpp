// The USB inventory and phone recognition on a real (faked) sysfs: umockdev's testbed stands in
// for /sys.

#include "core/device/android_usb_mode.h"
#include "core/device/usb_device_inventory.h"
#include "core/media/interface_holder.h"
#include "tests/device/usb_printers.h"
#include "tests/device/usb_testbed.h"
#include "tests/support/umockdev_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::Testbed;

// Holds the recorded proc trees that supply each interface's owner.
const fs::path data = QUILLOMAR_TEST_DATA;

// The testbed supplies /sys. In this fixture the phone's MTP interface has class 6, and the
// gvfs-holds tree makes the camera service its owner. Neither the keyboard's interface nor the
// phone's ADB interface gets an owner.
TEST(USBDeviceInventoryOnUdev, InventoryShowsAPhoneInFileTransferModeHeldByGVFS) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    Testbed testbed;
    testbed.plugIn("keyboard");
    testbed.plugIn("phone-mtp");

    const std::vector<USBDevice> devices = USBDeviceInventory::devices("/sys", data / "proc" / "gvfs-holds");
    const std::vector<USBDevice> expected{
        {0x046D, 0xC31C, "USB Keyboard", {{3, 1, std::nullopt, std::nullopt}}},
        {0x18D1, 0x4EE2, "Pixel 7", {{6, 1, "MTP", "1500, gvfsd-mtp"}, {0xFF, 0x42, "ADB Interface", std::nullopt}}},
    };
    EXPECT_EQ(devices, expected);
    EXPECT_TRUE(AndroidUSBMode::worthOpening(devices));
    EXPECT_EQ(AndroidUSBMode::finding(devices), AndroidUSBMode::Finding::nothingWrong);
    EXPECT_EQ(InterfaceHolder::holdingAPhone(devices), InterfaceHolder::cameraService());
}

// The same proc tree is used here, yet the lone ADB interface carries no owner, so the holder is
// free and the phone is reported as being in the wrong mode.
TEST(USBDeviceInventoryOnUdev, APhoneWithOnlyADBIsInTheWrongMode) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    Testbed testbed;
    testbed.plugIn("phone-adb");

    const std::vector<USBDevice> devices = USBDeviceInventory::devices("/sys", data / "proc" / "gvfs-holds");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].interfaces, (std::vector<USBInterface>{{0xFF, 0x42, "ADB Interface", std::nullopt}}));
    EXPECT_FALSE(AndroidUSBMode::worthOpening(devices));
    EXPECT_EQ(AndroidUSBMode::finding(devices), AndroidUSBMode::Finding::phoneNotInFileTransfer);
    EXPECT_EQ(InterfaceHolder::holdingAPhone(devices), InterfaceHolder::free());
}

} // namespace
} // namespace quillomar
