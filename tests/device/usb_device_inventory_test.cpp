#include "core/device/android_usb_mode.h"
#include "core/device/usb_device_inventory.h"
#include "core/media/interface_holder.h"
#include "tests/device/usb_printers.h"
#include "tests/support/captured_log.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

const fs::path data = QUILLOMAR_TEST_DATA;
// A proc root where nothing runs (it does not exist).
const fs::path noProcesses = data / "proc" / "nothing-runs";

std::vector<USBDevice> devicesIn(const std::string& sysfs, const fs::path& procRoot = noProcesses) {
    return USBDeviceInventory::devices(data / "sysfs" / sysfs, procRoot);
}

// Like a real Android phone, its MTP interface carries the vendor-specific class.
TEST(USBDeviceInventory, ListsAPhoneInFileTransferModeBesideAKeyboardButNotTheRootHub) {
    const std::vector<USBDevice> expected{
        {0x046D, 0xC31C, "USB Keyboard", {{3, 1, std::nullopt, std::nullopt}, {3, 0, std::nullopt, std::nullopt}}},
        {0x18D1, 0x4EE2, "Pixel 7", {{0xFF, 1, "MTP", std::nullopt}, {0xFF, 0x42, "ADB Interface", std::nullopt}}},
    };
    EXPECT_EQ(devicesIn("file-transfer"), expected);
}

TEST(USBDeviceInventory, OrdersDevicesAndInterfacesByNumberNotByText) {
    const std::vector<USBDevice> devices = devicesIn("no-phone");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].productName, "USB Keyboard"); // 1-1
    EXPECT_EQ(devices[1].productName, "Webcam C270");  // 1-9
    EXPECT_EQ(devices[2].productName, "Ultra");        // 1-10
    // 1-9:1.0, 1-9:1.1, 1-9:1.2, 1-9:1.10
    const std::vector<USBInterface> webcam{{0x0E, 1, {}, {}}, {0x0E, 2, {}, {}}, {1, 1, {}, {}}, {1, 2, {}, {}}};
    EXPECT_EQ(devices[1].interfaces, webcam);
}

TEST(USBDeviceInventory, SkipsMalformedDevicesAndInterfacesAndKeepsTheRest) {
    // 1-1 to 1-7 have a vendor or product id that is out of range, negative, not hex, missing,
    // written with "0x" or empty. 1-8's values lack their line breaks; of its interfaces, a class
    // of 0x12c, one that is not hex and a missing one drop the interface, while a bad subclass
    // reads as 0. 1-9's product and interface names are not UTF-8.
    const std::vector<USBDevice> expected{
        {0x18D1,
         0x4EE1,
         "Pixel 7",
         {{6, 0, "MTP", std::nullopt}, {0xFF, 0, "", std::nullopt}, {3, 0, std::nullopt, std::nullopt}}},
        {0x04E8, 0x6860, std::nullopt, {{6, 0, std::nullopt, std::nullopt}}},
    };
    EXPECT_EQ(devicesIn("malformed"), expected);
}

TEST(USBDeviceInventory, NoUSBDevicesGiveAnEmptyListAndNoLogLine) {
    TemporaryFolder sys;
    testing::CapturedLog log("MTP");
    // No USB bus at all (usbcore not loaded).
    EXPECT_TRUE(USBDeviceInventory::devices(sys.path(), noProcesses).empty());
    // A bus without devices.
    fs::create_directories(sys.path() / "bus" / "usb" / "devices");
    EXPECT_TRUE(USBDeviceInventory::devices(sys.path(), noProcesses).empty());
    EXPECT_EQ(log.text(), "");
}

TEST(USBDeviceInventory, AnUnreadableDeviceFolderIsLoggedAndGivesAnEmptyList) {
    TemporaryFolder sys;
    fs::create_directories(sys.path() / "bus" / "usb");
    std::ofstream(sys.path() / "bus" / "usb" / "devices") << "not a folder\n";
    testing::CapturedLog log("MTP");
    EXPECT_TRUE(USBDeviceInventory::devices(sys.path(), noProcesses).empty());
    EXPECT_NE(log.text().find("error: Could not read USB devices from " + (sys.path() / "bus/usb/devices").native()),
              std::string::npos)
        << log.text();
}

// Who has the phone's /dev/bus/usb/001/005 open, by the fake /proc trees.
struct OwnerCase {
    const char* proc;
    std::optional<std::string> owner;
    InterfaceHolder holder;
};

class PhoneOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(PhoneOwner, IsTheProcessThatHasTheDeviceNodeOpen) {
    const std::vector<USBDevice> devices = devicesIn("file-transfer", data / "proc" / GetParam().proc);
    ASSERT_EQ(devices.size(), 2u);
    // The owner stands on the phone's MTP interface only; the keyboard held by Xorg has none.
    EXPECT_EQ(devices[1].interfaces[0].exclusiveOwner, GetParam().owner);
    EXPECT_EQ(devices[1].interfaces[1].exclusiveOwner, std::nullopt);
    EXPECT_EQ(devices[0].interfaces[0].exclusiveOwner, std::nullopt);
    EXPECT_EQ(InterfaceHolder::holdingAPhone(devices), GetParam().holder);
}

INSTANTIATE_TEST_SUITE_P(ProcTrees, PhoneOwner,
                         ::testing::Values(
                             // GVFS is preferred to a program with a lower process id; this process is never the owner.
                             OwnerCase{"gvfs-holds", "1500, gvfsd-mtp", InterfaceHolder::cameraService()},
                             // Two programs: the lower process id.
                             OwnerCase{"app-holds", "3100, shotwell", InterfaceHolder::app("shotwell")},
                             // Only this process, which opened the phone itself.
                             OwnerCase{"only-self", std::nullopt, InterfaceHolder::free()},
                             OwnerCase{"nothing-runs", std::nullopt, InterfaceHolder::free()}),
                         [](const auto& info) {
                             std::string name = info.param.proc;
                             std::erase(name, '-');
                             return name;
                         });

// The phone in each USB mode, read from sysfs and judged.
struct ModeCase {
    const char* sysfs;
    bool worthOpening;
    AndroidUSBMode::Finding finding;
};

class PhoneMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PhoneMode, IsJudgedFromTheInventory) {
    const std::vector<USBDevice> devices = devicesIn(GetParam().sysfs);
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(AndroidUSBMode::worthOpening(devices), GetParam().worthOpening);
    EXPECT_EQ(AndroidUSBMode::finding(devices), GetParam().finding);
}

using Finding = AndroidUSBMode::Finding;

INSTANTIATE_TEST_SUITE_P(SysfsTrees, PhoneMode,
                         ::testing::Values(ModeCase{"file-transfer", true, Finding::nothingWrong},
                                           ModeCase{"charging", false, Finding::phoneNotInFileTransfer},
                                           ModeCase{"ptp", true, Finding::phoneNotInFileTransfer},
                                           ModeCase{"no-phone", true, Finding::nothingWrong}),
                         [](const auto& info) {
                             std::string name = info.param.sysfs;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace quillomar
